// Pack refuses, before it writes anything, the names its readers would
// refuse: a source name with control bytes or text direction controls, one its self-extractor's system
// cannot hold, a set file name longer than the system takes; and a stale
// checksum file is part of the clash even when the set gets none. A set is
// never a hidden file, whatever the source's name.

#include <filesystem>

#include "cli/CliFixture.h"

namespace farrowdeck::test {
namespace {

namespace fs = std::filesystem;

struct SourceName {
    const char* label;
    std::string name;
    std::vector<std::string> forArgs;
    bool packs;
    std::string message;  // when refused
    bool windowsName = true;  // a Windows program can be handed such a file
    std::string setName = {};  // file 0's name less ".exe"; the base name when empty
};

void PrintTo(const SourceName& row, std::ostream* out) { *out << row.label; }

const SourceName SourceNames[] = {
    {"line_break", "two\nlines.txt", {"--for", "linux"}, false, "its name holds control characters", false},
    {"carriage_return", "over\rwritten.txt", {}, false, "its name holds control characters", false},
    {"escape_sequence", "\x1b[2Jcleared.txt", {"--for", "linux"}, false, "its name holds control characters", false},
    {"delete_byte", "x\x7f.txt", {"--for", "linux"}, false, "its name holds control characters", false},
    {"tab", "a\tb.txt", {}, false, "its name holds control characters", false},
    // Windows cannot hold these; its stub refuses them, Linux takes them.
    {"colon_for_windows", "notes: draft.txt", {}, false, "for Windows: Windows cannot hold that name", false},
    {"colon_for_linux", "notes: draft.txt", {"--for", "linux"}, true, "", false},
    {"device_name_for_windows", "con.txt", {"--for", "windows"}, false, "for Windows: Windows cannot hold that name",
     false},
    {"question_mark_for_windows", "what?.txt", {}, false, "for Windows: Windows cannot hold that name", false},
    // Characters that make a name show as another, for either system.
    {"c1_control_first", "\xc2\x9b" "2Jcleared.txt", {"--for", "linux"}, false,
     "its name holds control characters or text direction controls", false},
    {"text_direction_override_inside", "invoice\xe2\x80\xaetxt.exe", {}, false,
     "its name holds control characters or text direction controls", false},
    {"isolate_last", "invoice.txt\xe2\x81\xa9", {"--for", "linux"}, false,
     "its name holds control characters or text direction controls", false},
    {"line_separator", "two\xe2\x80\xa8lines.txt", {}, false,
     "its name holds control characters or text direction controls", false},
    {"no_break_space_packs", "no\xc2\xa0" "break.txt", {}, true, "", false},
    {"right_to_left_mark_packs", "\xd7\xa9\xd7\x9c\xe2\x80\x8f.txt", {"--for", "linux"}, true, "", false},
    {"unicode", "r\xc3\xa9sum\xc3\xa9 \xe6\x97\xa5.txt", {}, true, ""},
    // <stem>.sha256 is the longest name of a small set: 248 bytes of stem
    // make it 255, the most a name may have.
    {"longest_stem", std::string(248, 'n') + ".txt", {}, true, ""},
    // A source whose name begins with a dot gives a set that does not:
    // the sender would not see a hidden one, and ".profile" and ".bashrc"
    // would both make ".exe".
    {"dot_file", ".hidden", {}, true, "", true, "hidden"},
    {"dot_file_with_extension", ".config.json", {}, true, "", true, "config"},
    {"dots_before_the_name", "..x.txt", {"--for", "linux"}, true, "", true, "x"},
    {"several_dots", "a.tar.gz", {}, true, "", true, "a.tar"},
    {"stem_one_byte_too_long", std::string(249, 'n') + ".txt", {}, false,
     "its set would have a file named \"" + std::string(249, 'n') + ".sha256\", 256 bytes long"},
};

class PackSourceName : public CliFixture, public ::testing::WithParamInterface<SourceName> {};

TEST_P(PackSourceName, IsRefusedWhenAReaderWouldRefuseIt)
{
    const SourceName& row = GetParam();
    if (testingWindowsCli() && !row.windowsName)
        GTEST_SKIP() << "no Windows program is ever handed a file of that name";
    const std::string src = source("in/" + row.name, "contents");
    fs::create_directories(m_dir.file("out"));
    fs::create_directories(m_dir.file("back"));
    for (const bool manifest : {true, false}) {
        SCOPED_TRACE(manifest ? "with a checksum file" : "--no-manifest");
        std::vector<std::string> args{"pack", src, "--split", "100K", "-o", m_dir.file("out")};
        args.insert(args.end(), row.forArgs.begin(), row.forArgs.end());
        if (!manifest)
            args.push_back("--no-manifest");
        const ProcessResult packed = cli(args, withPassword("pw"));
        if (!row.packs) {
            EXPECT_EQ(1, packed.exitCode) << packed.err;
            EXPECT_NE(std::string::npos, packed.err.find("farrowdeck-cli: Cannot pack ")) << packed.err;
            EXPECT_NE(std::string::npos, packed.err.find(row.message)) << packed.err;
            EXPECT_EQ("", packed.out);
            EXPECT_TRUE(fs::is_empty(m_dir.file("out"))) << "nothing is written";
            continue;
        }
        ASSERT_EQ(0, packed.exitCode) << packed.err;
        // Every reader here takes it back.
        const std::string stem = !row.setName.empty() ? row.setName : row.name.substr(0, row.name.rfind('.'));
        const std::string file0 = m_dir.file("out/" + stem + ".exe");
        for (const std::string& entry : folderEntries(m_dir.file("out")))
            EXPECT_NE('.', entry.front()) << entry << " is a hidden file";
        EXPECT_TRUE(fs::exists(file0)) << file0;
        const ProcessResult verified = cli({"verify", file0}, withPassword("pw"));
        EXPECT_EQ(0, verified.exitCode) << verified.err;
        const ProcessResult extracted = cli({"extract", file0, "-o", m_dir.file("back"), "-f"}, withPassword("pw"));
        ASSERT_EQ(0, extracted.exitCode) << extracted.err;
        EXPECT_EQ("contents", readFile(m_dir.file("back/" + row.name)));
        fs::remove_all(m_dir.file("out"));
        fs::create_directories(m_dir.file("out"));
    }
}

INSTANTIATE_TEST_SUITE_P(Names, PackSourceName, ::testing::ValuesIn(SourceNames),
                         [](const auto& info) { return std::string(info.param.label); });

class PackClash : public CliFixture {};

// A set's checksum file left over from a set long gone would call the new
// set damaged in every file; packing without one meets it as a clash.
TEST_F(PackClash, AStaleChecksumFileIsAClashWithoutAManifestToo)
{
    const std::string src = source("in/data.bin", patternBytes(300'000, 4));
    writeFile(m_dir.file("in/data.sha256"), std::string(64, '0') + "  data.exe\n");
    const ProcessResult refused = cli({"pack", src, "--split", "100K", "--no-manifest"}, withPassword("pw"));
    EXPECT_EQ(6, refused.exitCode) << refused.err;
    EXPECT_NE(std::string::npos, refused.err.find("data.sha256 already exists in " + m_dir.file("in") +
                                                  " (use --force to replace the set)"))
        << refused.err;
    EXPECT_EQ((std::vector<std::string>{"data.bin", "data.sha256"}), folderEntries(m_dir.file("in")));
    EXPECT_EQ(std::string(64, '0') + "  data.exe\n", readFile(m_dir.file("in/data.sha256")));

    // Replaced, it goes with the commit: nothing is left to describe the
    // new set, which every reader then takes.
    const ProcessResult forced =
        cli({"pack", src, "--split", "100K", "--no-manifest", "--force", "-q"}, withPassword("pw"));
    ASSERT_EQ(0, forced.exitCode) << forced.err;
    EXPECT_FALSE(fs::exists(m_dir.file("in/data.sha256")));
    const ProcessResult verified = cli({"verify", m_dir.file("in/data.exe")}, withPassword("pw"));
    EXPECT_EQ(0, verified.exitCode) << verified.err;
    EXPECT_NE(std::string::npos, verified.out.find("Content not checked: there is no data.sha256 beside the set"))
        << verified.out;
}

// A source whose name is the set's checksum file's: a reader would take the
// source for it, so even --force does not make a set beside it.
TEST_F(PackClash, ASourceNamedLikeTheChecksumFileIsNeverPartOfTheSet)
{
    const std::string src = source("in/data.sha256", "the source itself\n");
    for (const bool manifest : {true, false}) {
        SCOPED_TRACE(manifest ? "with a checksum file" : "--no-manifest");
        std::vector<std::string> args{"pack", src, "--crypt-only", "--force"};
        if (!manifest)
            args.push_back("--no-manifest");
        const ProcessResult result = cli(args, withPassword("pw"));
        EXPECT_EQ(1, result.exitCode) << result.err;
        EXPECT_NE(std::string::npos, result.err.find("it is the source file itself")) << result.err;
        EXPECT_EQ("the source itself\n", readFile(src));
        EXPECT_EQ((std::vector<std::string>{"data.sha256"}), folderEntries(m_dir.file("in")));
    }
}

}  // namespace
}  // namespace farrowdeck::test
