// The permission bits of what pack writes: every file of a set takes the
// user's umask, file 0 as a program (0777 less it), the parts and the
// checksum file as data (0666 less it); under umask 077 no other user may
// read any of them. Never the stub's own bits.

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

#include "cli/CliFixture.h"

namespace farrowdeck::test {
namespace {

namespace fs = std::filesystem;

// The test process's umask for as long as it lives; the program under test
// inherits it as it would from a shell.
class Umask {
public:
    explicit Umask(mode_t mask) : m_saved(::umask(mask)) {}
    ~Umask() { ::umask(m_saved); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t m_saved;
};

unsigned modeOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(0, ::lstat(path.c_str(), &info)) << path;
    return info.st_mode & 07777;
}

struct ModeCase {
    const char* label;
    mode_t umask;
    std::vector<std::string> args;
};

void PrintTo(const ModeCase& row, std::ostream* out) { *out << row.label; }

const ModeCase ModeCases[] = {
    {"umask_077_linux_split", 077, {"--for", "linux", "--split", "100K"}},
    {"umask_077_linux_crypt_only", 077, {"--for", "linux", "--crypt-only"}},
    {"umask_077_windows_split", 077, {"--for", "windows", "--split", "100K"}},
    {"umask_077_windows_crypt_only", 077, {"--for", "windows", "--crypt-only"}},
    {"umask_022_linux_split", 022, {"--for", "linux", "--split", "100K"}},
    {"umask_022_linux_crypt_only", 022, {"--for", "linux", "--crypt-only"}},
    {"umask_022_windows_split", 022, {"--for", "windows", "--split", "100K"}},
    {"umask_022_windows_crypt_only", 022, {"--for", "windows", "--crypt-only"}},
    // An odd mask shows that the bits are the mask's, not a fixed pair.
    {"umask_027_linux_split_encrypted", 027, {"--for", "linux", "--split", "100K", "--encrypt"}},
    {"umask_002_windows_split", 002, {"--for", "windows", "--split", "100K"}},
};

class PackModes : public CliFixture, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(PackModes, EveryFileOfTheSetTakesTheUmask)
{
    if (testingWindowsCli())
        GTEST_SKIP() << "Windows keeps no permission bits";
    const ModeCase& row = GetParam();
    const std::string src = source("in/data.bin", patternBytes(250'000, 7));
    fs::create_directories(m_dir.file("out"));
    std::vector<std::string> args{"pack", src, "-o", m_dir.file("out")};
    args.insert(args.end(), row.args.begin(), row.args.end());
    ProcessResult packed;
    {
        const Umask mask(row.umask);
        packed = cli(args, withPassword("pw"));
    }
    ASSERT_EQ(0, packed.exitCode) << packed.err;

    const std::vector<std::string> files = folderEntries(m_dir.file("out"));
    const bool split = std::find(row.args.begin(), row.args.end(), "--split") != row.args.end();
    // File 0, the parts, the checksum file; nothing else is left.
    ASSERT_EQ(split ? 5u : 2u, files.size());
    for (const char* name : {"data.exe", "data.sha256"})
        EXPECT_NE(files.end(), std::find(files.begin(), files.end(), name)) << name;
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        const unsigned expected = (name == "data.exe" ? 0777u : 0666u) & ~static_cast<unsigned>(row.umask);
        EXPECT_EQ(expected, modeOf(m_dir.file("out/" + name)));
        if (row.umask == 077)
            EXPECT_EQ(0u, modeOf(m_dir.file("out/" + name)) & 077u) << "readable by others";
    }
    // The set stays usable by its owner: the readers take it.
    const ProcessResult verified = cli({"verify", m_dir.file("out/data.exe")}, withPassword("pw"));
    EXPECT_EQ(0, verified.exitCode) << verified.err;
}

INSTANTIATE_TEST_SUITE_P(Umask, PackModes, ::testing::ValuesIn(ModeCases),
                         [](const auto& info) { return std::string(info.param.label); });

// A Linux set's file 0 runs as the program it is under any mask that lets
// its owner execute it.
class PackModeRun : public CliFixture {};

TEST_F(PackModeRun, ALinuxSetPackedUnderUmask077RunsForItsOwner)
{
    if (testingWindowsCli())
        GTEST_SKIP() << "the Linux stub's row";
    const std::string src = source("in/data.bin", patternBytes(150'000, 3));
    fs::create_directories(m_dir.file("out"));
    fs::create_directories(m_dir.file("back"));
    {
        const Umask mask(077);
        const ProcessResult packed =
            cli({"pack", src, "--for", "linux", "--split", "100K", "-o", m_dir.file("out")}, withPassword("pw"));
        ASSERT_EQ(0, packed.exitCode) << packed.err;
    }
    const ProcessResult ran =
        runProcess({m_dir.file("out/data.exe"), "--output-dir", m_dir.file("back")}, withPassword("pw"));
    EXPECT_EQ(0, ran.exitCode) << ran.err;
    EXPECT_EQ(patternBytes(150'000, 3), readFile(m_dir.file("back/data.bin")));
}

// A missing output folder is made for pack and extract alike; even under
// umask 000 never one that every user may write in, which the readers
// would refuse (another user could swap the file being written there).
TEST_F(PackModeRun, AFolderMadeForTheOutputIsNeverWritableByEveryone)
{
    if (testingWindowsCli())
        GTEST_SKIP() << "Windows keeps no permission bits";
    const std::string src = source("in/data.bin", patternBytes(150'000, 5));
    const Umask mask(0);
    const ProcessResult packed =
        cli({"pack", src, "--split", "100K", "-o", m_dir.file("made/set")}, withPassword("pw"));
    ASSERT_EQ(0, packed.exitCode) << packed.err;
    const ProcessResult extracted =
        cli({"extract", m_dir.file("made/set/data.exe"), "-o", m_dir.file("made/back")}, withPassword("pw"));
    ASSERT_EQ(0, extracted.exitCode) << extracted.err;
    EXPECT_EQ(patternBytes(150'000, 5), readFile(m_dir.file("made/back/data.bin")));
    for (const char* folder : {"made", "made/set", "made/back"}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(0u, modeOf(m_dir.file(folder)) & 002u) << "writable by every user";
    }
}

}  // namespace
}  // namespace farrowdeck::test
