#include <filesystem>

#include "cli/CliFixture.h"

namespace farrowdeck::test {
namespace {

namespace fs = std::filesystem;

class ReadCommands : public CliFixture {
protected:
    // Packs 3,000,000 bytes into report.exe, report.1, report.2 (1 MB parts).
    std::string packSplit(const std::string& password)
    {
        m_bytes = patternBytes(3'000'000, 5);
        const std::string src = source("set/report.pdf", m_bytes);
        std::vector<std::string> args{"pack", src, "--split", "1MB"};
        // An empty password asks for an unscrambled set, which pack makes when told --no-password.
        if (password.empty())
            args.push_back("--no-password");
        const ProcessResult result = cli(args, withPassword(password));
        // ASSERT_EQ cannot stand in a function that returns a value, so a failed pack is recorded
        // and the test runs on.
        EXPECT_EQ(0, result.exitCode) << result.err;
        // fs::is_empty throws for a path that does not exist, so the folder is made even for tests
        // that expect nothing in it.
        fs::create_directories(m_dir.file("back"));
        return m_dir.file("set/report.exe");
    }

    // Empty until packSplit has run; tests compare extracted files with it.
    std::string m_bytes;
};

TEST_F(ReadCommands, InfoShowsWhatTheSetHolds)
{
    const std::string set = packSplit("pw");
    // The set is scrambled and no password is given: name, size and number of files can be read
    // without one.
    const ProcessResult info = cli({"info", set});
    EXPECT_EQ(0, info.exitCode) << info.err;
    EXPECT_NE(std::string::npos, info.out.find("Name:      report.pdf\n")) << info.out;
    EXPECT_NE(std::string::npos, info.out.find("Size:      3,000,000 bytes")) << info.out;
    // File 0 is counted too: 3,000,000 bytes at 1,048,576 a file make report.exe, report.1 and
    // report.2.
    EXPECT_NE(std::string::npos, info.out.find("Files:     3\n")) << info.out;
    EXPECT_NE(std::string::npos, info.out.find("Scrambled: yes")) << info.out;
}

// The exact count, and from a kilobyte on the rounded figure beside it:
// below that the two would say the same twice ("10 bytes (10 byte)").
TEST_F(ReadCommands, InfoGivesTheSizeOnceAndTheRoundedFigureFromAKilobyte)
{
    const std::pair<std::size_t, std::string> sizes[] = {
        {1, "1 byte"},
        {10, "10 bytes"},
        {1023, "1,023 bytes"},
        {1024, "1,024 bytes (1 KB)"},
        {3'000'000, "3,000,000 bytes (2.9 MB)"},
    };
    for (const auto& [size, text] : sizes) {
        SCOPED_TRACE(size);
        fs::remove_all(m_dir.file("sized"));
        const std::string src = source("sized/file.bin", patternBytes(size, 7));
        ASSERT_EQ(0, cli({"pack", src, "--crypt-only", "-q"}, withPassword("pw")).exitCode);
        const ProcessResult info = cli({"info", m_dir.file("sized/file.exe")});
        EXPECT_EQ(0, info.exitCode) << info.err;
        EXPECT_NE(std::string::npos, info.out.find("Size:      " + text + "\n")) << info.out;
    }
}

TEST_F(ReadCommands, DamagedSetsAreNamedAndNothingIsWritten)
{
    const std::string set = packSplit("");
    // Moved out of the set's folder and not deleted, because the second half of the test needs it
    // back.
    fs::rename(m_dir.file("set/report.2"), m_dir.file("report.2.away"));
    for (const std::string command : {"verify", "extract"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> args{command, set};
        if (command == "extract")
            args.insert(args.end(), {"--output-dir", m_dir.file("back")});
        const ProcessResult result = cli(args);
        EXPECT_EQ(4, result.exitCode);
        EXPECT_NE(std::string::npos, result.err.find("report.2 is missing")) << result.err;
    }
    // info reports the damage by its status but still prints what it can; with the last part gone,
    // the size is not known.
    const ProcessResult info = cli({"info", set});
    EXPECT_EQ(4, info.exitCode);
    EXPECT_NE(std::string::npos, info.out.find("Size:      unknown")) << info.out;

    // The missing part returns first, so that the short one is the single fault left. report.1 is
    // followed by another part and should be full, 1,048,576 bytes; cut to 1,047,552 it lacks
    // 1,024.
    fs::rename(m_dir.file("report.2.away"), m_dir.file("set/report.2"));
    fs::resize_file(m_dir.file("set/report.1"), 1'048'576 - 1'024);
    const ProcessResult shortPart = cli({"verify", set});
    EXPECT_EQ(4, shortPart.exitCode);
    EXPECT_NE(std::string::npos, shortPart.err.find("report.1 is 1,024 bytes short")) << shortPart.err;
    EXPECT_TRUE(fs::is_empty(m_dir.file("back")));
}

TEST_F(ReadCommands, PasswordIsCheckedBeforeWriting)
{
    const std::string set = packSplit("right");
    const ProcessResult wrong =
        cli({"extract", set, "--output-dir", m_dir.file("back")}, withPassword("wrong"));
    EXPECT_EQ(3, wrong.exitCode);
    EXPECT_NE(std::string::npos, wrong.err.find("wrong password")) << wrong.err;

    const ProcessResult none = cli({"extract", set, "--output-dir", m_dir.file("back")});
    EXPECT_EQ(3, none.exitCode) << "no terminal to ask on";
    EXPECT_TRUE(fs::is_empty(m_dir.file("back")));

    EXPECT_EQ(3, cli({"verify", set}, withPassword("wrong")).exitCode);
    // Unlike extract, verify can do without a password: it succeeds and says what it left
    // unchecked. A wrong password, as above, still fails.
    const ProcessResult unchecked = cli({"verify", set});
    EXPECT_EQ(0, unchecked.exitCode);
    EXPECT_NE(std::string::npos, unchecked.out.find("password not checked")) << unchecked.out;
}

TEST_F(ReadCommands, ExistingOutputIsKeptUnlessForced)
{
    const std::string set = packSplit("");
    writeFile(m_dir.file("back/report.pdf"), "mine");
    const ProcessResult kept = cli({"extract", set, "--output-dir", m_dir.file("back")});
    EXPECT_EQ(6, kept.exitCode) << kept.err;
    EXPECT_EQ("mine", readFile(m_dir.file("back/report.pdf")));

    // The refused run kept the file, so this one meets the same clash and --force alone makes the
    // difference.
    const ProcessResult forced = cli({"extract", set, "--output-dir", m_dir.file("back"), "--force"});
    EXPECT_EQ(0, forced.exitCode) << forced.err;
    EXPECT_EQ(m_bytes, readFile(m_dir.file("back/report.pdf")));
}

TEST_F(ReadCommands, NotASetIsDamaged)
{
    const std::string notSet = source("plain.exe", "just some text, no program");
    for (const std::string command : {"info", "verify", "extract"}) {
        const ProcessResult result = cli({command, notSet});
        EXPECT_EQ(4, result.exitCode) << command << ": " << result.err;
        EXPECT_EQ(0u, result.err.find("farrowdeck-cli: ")) << result.err;
    }
    const ProcessResult missing = cli({"info", m_dir.file("missing.exe")});
    EXPECT_EQ(1, missing.exitCode);
    EXPECT_EQ("farrowdeck-cli: " + m_dir.file("missing.exe") + ": " + missingFileWords() + "\n", missing.err);
}

TEST_F(ReadCommands, HelpForEachCommand)
{
    for (const std::string command : {"pack", "extract", "info", "verify"}) {
        for (const std::string help : {"--help", "-h"}) {
            const ProcessResult result = cli({command, help});
            EXPECT_EQ(0, result.exitCode) << command << " " << help << ": " << result.err;
            // Help that was asked for goes to standard output with status 0, while pack run
            // without a command prints its usage as an error.
            EXPECT_EQ(0u, result.out.find("Usage: farrowdeck-cli " + command)) << result.out;
            EXPECT_NE(std::string::npos, result.out.find("-h, --help")) << command;
        }
    }
    for (const std::string help : {"--help", "-h"}) {
        const ProcessResult top = cli({help});
        EXPECT_NE(std::string::npos, top.out.find("Exit status:")) << help;
    }
    // The short forms are listed where the command takes them.
    EXPECT_NE(std::string::npos, cli({"pack", "-h"}).out.find("-o, --output-dir"));
    EXPECT_NE(std::string::npos, cli({"extract", "-h"}).out.find("-f, --force"));
    EXPECT_NE(std::string::npos, cli({"pack", "-h"}).out.find("KiB"));
}

TEST_F(ReadCommands, VersionIsTheProjects)
{
    const ProcessResult result = cli({"--version"});
    EXPECT_EQ(0, result.exitCode);
    // The compiler joins neighbouring literals, so FD_PROJECT_VERSION has to be a string literal
    // itself.
    EXPECT_EQ("farrowdeck-cli " FD_PROJECT_VERSION "\n", result.out);
}

TEST_F(ReadCommands, ShortFormsWork)
{
    const std::string set = packSplit("");
    writeFile(m_dir.file("back/report.pdf"), "mine");
    const ProcessResult kept = cli({"extract", set, "-q", "-o", m_dir.file("back")});
    EXPECT_EQ(6, kept.exitCode) << kept.err;
    EXPECT_EQ("mine", readFile(m_dir.file("back/report.pdf")));
    // Three options in one word: q and f take no value, and o, standing last, takes the next
    // argument as its folder.
    const ProcessResult forced = cli({"extract", set, "-qfo", m_dir.file("back")});
    EXPECT_EQ(0, forced.exitCode) << forced.err;
    EXPECT_EQ("", forced.out) << "-q: nothing on success";
    EXPECT_EQ(m_bytes, readFile(m_dir.file("back/report.pdf")));

    fs::create_directories(m_dir.file("short"));
    // The set goes to a folder of its own, since report.exe already lies beside the source and
    // would be a clash.
    const ProcessResult packed = cli({"pack", m_dir.file("set/report.pdf"), "--split", "1M", "-q", "-o",
                                      m_dir.file("short")},
                                     withPassword("pw"));
    EXPECT_EQ(0, packed.exitCode) << packed.err;
    EXPECT_EQ("", packed.out);
    // A third file follows report.1, so this one is full and its length shows the unit; a
    // million-byte unit would give 1,000,000.
    EXPECT_EQ(fs::file_size(m_dir.file("short/report.1")), 1'048'576u) << "1M is 1024 x 1024 bytes";
}

TEST_F(ReadCommands, AFileThatBeginsWithNoProgramIsNamedAsSuch)
{
    const std::string notASet = source("set/notes.exe", "just some notes, no program at all");
    for (const std::string command : {"info", "verify", "extract"}) {
        SCOPED_TRACE(command);
        const ProcessResult result = cli({command, notASet});
        EXPECT_EQ(4, result.exitCode);
        // NotASetIsDamaged checks the status and the program's prefix for such a file; this checks
        // the reason given, which must be the same from all three commands.
        EXPECT_NE(std::string::npos,
                  result.err.find("notes.exe is not a self-extracting archive (it begins with neither a Windows "
                                  "nor a Linux program)"))
            << result.err;
    }
}

}  // namespace
}  // namespace farrowdeck::test
