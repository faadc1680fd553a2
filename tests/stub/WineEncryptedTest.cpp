// The Windows stub under Wine on encrypted sets that the Linux command line
// (OpenSSL's primitives) sealed: they rebuild with its compact primitives,
// and the damage table is refused row by row, with nothing written.

#include <gtest/gtest.h>

#include "stub/EncryptedDamage.h"
#include "stub/StubFixture.h"
#include "stub/WineRunner.h"

namespace farrowdeck::test {
namespace {

// Pairs each row of the shared damage table with the presence and the absence of a checksum file,
// and runs the Windows stub under Wine on a damaged copy of the set. A case carries just an index
// and a flag, so passwords, statuses and messages come from damageRows() alone. A second test
// copies the undamaged sets and compares what the stub rebuilds with the sources.
struct WineCase {
    std::size_t row;
    bool manifest;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WineCase.
void PrintTo(const WineCase& row, std::ostream* out)
{
    *out << damageRows()[row.row].label << (row.manifest ? ", with checksums" : ", without");
}

class WineEncryptedDamage : public EncryptedDamageSuite<StubSystem::Windows, WineCase> {};

TEST_P(WineEncryptedDamage, IsRefusedWithItsMessageAndNothingIsWritten)
{
    ASSERT_TRUE(s_packed) << s_problem;
    const DamageRow& row = damageRows()[GetParam().row];
    const bool manifest = GetParam().manifest;
    std::string file0;
    const std::string out = damagedCopy(row, manifest, builtWindowsStubPath(), &file0);
    ProcessOptions options;
    options.input = std::string(row.password) + "\n";
    const ProcessResult result = runUnderWine(file0, {"--output-dir", windowsPath(out), "--password-stdin"}, options);
    EXPECT_EQ(result.exitCode, manifest ? row.statusWithManifest : row.statusWithout) << result.err;
    EXPECT_NE(result.err.find(manifest ? row.messageWithManifest : row.messageWithout), std::string::npos)
        << result.err;
    // An abandoned temporary file would fail this too, not just a finished output.
    EXPECT_TRUE(folderEntries(out).empty()) << "something was written";
}

std::vector<WineCase> wineCases()
{
    std::vector<WineCase> cases;
    for (std::size_t row = 0; row < damageRows().size(); ++row)
        for (const bool manifest : {true, false})
            cases.push_back({row, manifest});
    return cases;
}

// GoogleTest accepts only letters, digits and underscores here and needs unique names, which binds
// the labels of the table as well.
INSTANTIATE_TEST_SUITE_P(Table, WineEncryptedDamage, ::testing::ValuesIn(wineCases()), [](const auto& info) {
    return std::string(damageRows()[info.param.row].label) + (info.param.manifest ? "_with_checksums" : "_without");
});

// The sets as packed, whole: rebuilt by the Windows stub.
TEST_F(WineEncryptedDamage, IntactSetsRebuild)
{
    ASSERT_TRUE(s_packed) << s_problem;
    for (const bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "crypt only" : "split");
        const std::string set = m_dir.file(whole ? "whole" : "split");
        const std::string file0 = copySet(s_sets->path(), whole, true, set);
        ProcessOptions options;
        options.input = std::string(DamagePassword) + "\n";
        const ProcessResult result = runUnderWine(file0, {"--password-stdin"}, options);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        // No --output-dir is given, so the file is expected beside file 0, in the folder of the
        // copied set.
        const std::string name = whole ? "/whole.bin" : "/report.pdf";
        EXPECT_EQ(readFile(set + name), readFile(s_sets->path() + name));
    }
}

}  // namespace
}  // namespace farrowdeck::test
