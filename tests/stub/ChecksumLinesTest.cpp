// The checksum file as people hand it back: through a Windows editor or a
// mail program in text mode (CRLF), with a blank line at the end, a comment
// or indented lines. Each form is given to the real `sha256sum -c` first;
// every reader of ours (both stubs' logic, verify, extract) then takes what
// it takes and refuses what it refuses.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "stub/StubFixture.h"

namespace farrowdeck::test {
namespace {

namespace fs = std::filesystem;

constexpr int Damaged = 4;

// The file's lines, each without its LF.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string joined(const std::vector<std::string>& lines, const std::string& end)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + end;
    return text;
}

struct LineForm {
    const char* label;
    // The packed file's text (LF-ended lines) as the row hands it on.
    std::function<std::string(const std::string&)> reshape;
    bool accepted;  // what sha256sum -c must say of it, and so every reader
};

void PrintTo(const LineForm& row, std::ostream* out) { *out << row.label; }

const LineForm LineForms[] = {
    {"crlf_every_line", [](const std::string& text) { return joined(linesOf(text), "\r\n"); }, true},
    {"crlf_on_some_lines",
     [](const std::string& text) {
         std::vector<std::string> lines = linesOf(text);
         std::string out;
         for (std::size_t i = 0; i < lines.size(); ++i)
             out += lines[i] + (i % 2 == 0 ? "\r\n" : "\n");
         return out;
     },
     true},
    {"trailing_blank_line", [](const std::string& text) { return text + "\n"; }, true},
    {"trailing_crlf_blank_line", [](const std::string& text) { return joined(linesOf(text), "\r\n") + "\r\n"; },
     true},
    {"blank_lines_between", [](const std::string& text) { return joined(linesOf(text), "\n\n"); }, true},
    {"no_line_end_at_the_end", [](const std::string& text) { return text.substr(0, text.size() - 1); }, true},
    {"crlf_without_the_last_lf",
     [](const std::string& text) {
         const std::string crlf = joined(linesOf(text), "\r\n");
         return crlf.substr(0, crlf.size() - 1);
     },
     true},
    {"comment_lines", [](const std::string& text) { return "# packed for the archive\r\n" + text + "#end\n"; },
     true},
    {"indented_lines",
     [](const std::string& text) {
         std::string out;
         for (const std::string& line : linesOf(text))
             out += " \t" + line + "\n";
         return out;
     },
     true},
    // What sha256sum refuses, we refuse.
    {"two_crs_before_a_lf", [](const std::string& text) { return joined(linesOf(text), "\r\r\n"); }, false},
    {"a_space_after_a_name", [](const std::string& text) { return joined(linesOf(text), " \n"); }, false},
    {"a_line_of_blanks", [](const std::string& text) { return text + "  \n"; }, false},
    {"an_indented_comment", [](const std::string& text) { return "  # note\n" + text; }, false},
};

class ChecksumLineForms : public StubFixture, public ::testing::WithParamInterface<LineForm> {
protected:
    ProcessResult cli(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv{FD_CLI_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        return runProcess(argv, withPassword("pw"));
    }
};

TEST_P(ChecksumLineForms, AreReadAsSha256sumReadsThem)
{
    const LineForm& row = GetParam();
    const std::string source = patternBytes(700'000, 21);
    const PackedSet set = pack("data.bin", source, "pw", 200'000);
    const std::string list = setFolder() + "/data.sha256";
    writeFile(list, row.reshape(readFile(list)));

    // The packed file's line names data.bin, which is rebuilt later: a
    // missing file is no verdict on the lines.
    const ProcessResult reference = runProcess(
        {"/bin/sh", "-c", "cd \"$1\" && sha256sum --strict --ignore-missing -c data.sha256", "sh", setFolder()});
    ASSERT_EQ(reference.exitCode == 0, row.accepted) << reference.out << reference.err;

    struct Reader {
        const char* name;
        std::function<ProcessResult()> run;
        const char* saysChecked;  // on success: the checksum file was read
    };
    const Reader readers[] = {
        {"stub --check", [&] { return runStub(set.file0, {"--check"}, withPassword("pw")); },
         "Every file matches data.sha256, and so does the file it rebuilds"},
        {"farrowdeck-cli verify", [&] { return cli({"verify", set.file0}); },
         "Content matches data.sha256, the packed file's line included"},
        {"farrowdeck-cli extract", [&] { return cli({"extract", set.file0, "-o", outFolder()}); }, nullptr},
        {"stub", [&] { return runStub(set.file0, {"-o", outFolder(), "--force"}, withPassword("pw")); }, nullptr},
    };
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.name);
        const ProcessResult result = reader.run();
        if (row.accepted) {
            EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
            if (reader.saysChecked)
                EXPECT_NE(result.out.find(reader.saysChecked), std::string::npos) << result.out;
            EXPECT_EQ(result.err.find("Content not checked"), std::string::npos) << result.err;
        } else {
            EXPECT_EQ(result.exitCode, Damaged) << result.out << result.err;
            EXPECT_NE((result.out + result.err).find("data.sha256"), std::string::npos) << result.err;
        }
    }
    if (row.accepted) {
        EXPECT_TRUE(readFile(outFolder() + "/data.bin") == source);
        // Beside the rebuilt file, sha256sum checks it by that same list.
        fs::copy_file(outFolder() + "/data.bin", setFolder() + "/data.bin");
        const ProcessResult all =
            runProcess({"/bin/sh", "-c", "cd \"$1\" && sha256sum --strict -c data.sha256", "sh", setFolder()});
        EXPECT_EQ(all.exitCode, 0) << all.out << all.err;
    } else {
        EXPECT_TRUE(folderEntries(outFolder()).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, ChecksumLineForms, ::testing::ValuesIn(LineForms),
                         [](const auto& info) { return std::string(info.param.label); });

// A damaged file is still named through a list with CRLF line ends, and the
// line numbers of a malformed one are the editor's (blank lines counted).
TEST_F(StubFixture, ACrlfListStillNamesDamageAndItsLines)
{
    const PackedSet set = pack("data.bin", patternBytes(700'000, 22), "pw", 200'000);
    const std::string list = setFolder() + "/data.sha256";
    const std::string crlf = joined(linesOf(readFile(list)), "\r\n");
    writeFile(list, crlf);
    std::string part = readFile(set.parts[1]);
    part[100] ^= 0x01;
    writeFile(set.parts[1], part);
    const ProcessResult damaged = runStub(set.file0, {"--check"}, withPassword("pw"));
    EXPECT_EQ(damaged.exitCode, Damaged);
    EXPECT_NE(damaged.err.find("data.2 is damaged: its checksum does not match data.sha256"), std::string::npos)
        << damaged.err;

    writeFile(list, "\r\n# made by hand\r\n" + crlf + "not a line\r\n");
    // Two lines above the set's, one per file and the packed file's.
    const std::size_t badLine = 2 + (set.parts.size() + 1) + 1 + 1;
    const ProcessResult malformed = runStub(set.file0, {"--check"}, withPassword("pw"));
    EXPECT_EQ(malformed.exitCode, Damaged);
    EXPECT_NE(malformed.err.find("data.sha256 is malformed: line " + std::to_string(badLine) +
                                 " does not begin with 64 hexadecimal digits"),
              std::string::npos)
        << malformed.err;
}

}  // namespace
}  // namespace farrowdeck::test
