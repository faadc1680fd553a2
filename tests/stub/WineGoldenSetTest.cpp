// The golden sets under tests/golden, made whole with today's Windows stub
// before the stored tail of file 0, rebuilt by that stub under Wine: a
// format change that the stub follows but the stored sets do not shows here.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "stub/WineRunner.h"
#include "testkit/GoldenSets.h"
#include "testkit/TempDir.h"

namespace farrowdeck::test {
namespace {

namespace fs = std::filesystem;

class WineGoldenSet : public ::testing::TestWithParam<GoldenSet> {
protected:
    TempDir m_dir;
};

TEST_P(WineGoldenSet, TheWindowsStubRebuildsTheSource)
{
    const GoldenSet& set = GetParam();
    const std::string file0 = rebuildGoldenSet(set, FD_WINDOWS_STUB_PATH, m_dir.file("set"));
    fs::create_directories(m_dir.file("out"));
    ProcessOptions options;
    if (!set.password.empty())
        options.environment["FARROWDECK_PASSWORD"] = set.password;

    const ProcessResult check = runUnderWine(file0, {"--check"}, options);
    EXPECT_EQ(0, check.exitCode) << check.err;
    EXPECT_NE(std::string::npos, check.out.find("Every file matches " + set.stem() + ".sha256")) << check.out;

    const ProcessResult result = runUnderWine(file0, {"--output-dir", windowsPath(m_dir.file("out"))}, options);
    ASSERT_EQ(0, result.exitCode) << result.err;
    EXPECT_EQ(std::vector<std::string>{set.source}, folderEntries(m_dir.file("out")));
    EXPECT_TRUE(readFile(set.sourcePath()) == readFile(m_dir.file("out/" + set.source)));
}

INSTANTIATE_TEST_SUITE_P(Stored, WineGoldenSet, ::testing::ValuesIn(goldenSets()),
                         [](const ::testing::TestParamInfo<GoldenSet>& info) {
                             std::string name = info.param.folder;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
}  // namespace farrowdeck::test
