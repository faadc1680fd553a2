// The text of the entries: the Exec line's escaping, the script run by a
// real shell, the checks on the program path, and where the entries go.

#include "shellext/ContextMenuEntries.h"
#include "testkit/Process.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <vector>

namespace farrowdeck::shellext {
namespace {

// Reads an Exec value back the way a desktop reads it: first the string
// escapes, then the quoting, and "%%" as a literal "%". Written from the
// Desktop Entry rules, not from our writer.
std::vector<std::string> readExec(const std::string& value)
{
    // The first pass undoes the string escapes. A path with "$" stands in the file as \\$, which
    // becomes \$ here and a plain $ in the second pass. Doing both in one pass would confuse the
    // two layers of backslashes.
    std::string unescaped;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has no partner and falls through to be kept as it is.
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char next = value[++i];
            switch (next) {
            case 's': unescaped += ' '; break;
            case 'n': unescaped += '\n'; break;
            case 't': unescaped += '\t'; break;
            case 'r': unescaped += '\r'; break;
            case '\\': unescaped += '\\'; break;
            // An unknown escape keeps its backslash, so a mistake by the writer stays visible in
            // the result.
            default: unescaped += '\\'; unescaped += next; break;
            }
        } else {
            unescaped += value[i];
        }
    }
    std::vector<std::string> arguments;
    std::string current;
    // Tells an empty quoted argument from no argument: "" sets the flag and yields an empty
    // string, while several spaces in a row yield nothing.
    bool inArgument = false;
    for (std::size_t i = 0; i < unescaped.size(); ++i) {
        const char c = unescaped[i];
        if (c == ' ') {
            if (inArgument)
                arguments.push_back(current);
            current.clear();
            inArgument = false;
        } else if (c == '"') {
            inArgument = true;
            // A closing quote does not end the argument, only a space or the end of the text does.
            // Quoted and bare pieces that touch are therefore joined, as in a shell.
            for (++i; i < unescaped.size() && unescaped[i] != '"'; ++i) {
                if (unescaped[i] == '\\' && i + 1 < unescaped.size()) {
                    const char next = unescaped[i + 1];
                    // The checks in this function are EXPECT and not ASSERT because a fatal check
                    // cannot be used in a function that returns a value. After a failure the
                    // reading goes on, so a broken value may report several.
                    EXPECT_TRUE(next == '"' || next == '`' || next == '$' || next == '\\')
                        << "a backslash inside quotes escapes only \" ` $ \\";
                    current += next;
                    ++i;
                } else if (unescaped[i] == '%') {
                    EXPECT_TRUE(i + 1 < unescaped.size() && unescaped[i + 1] == '%')
                        << "a lone % inside quotes would read as a field code";
                    // Two percent signs give one, and the index skips the second. With "100%%" the
                    // argument reads "100%".
                    current += '%';
                    ++i;
                } else {
                    current += unescaped[i];
                }
            }
            // The inner loop stops either on the closing quote or past the end. Reaching the end
            // means that the quote was never closed.
            EXPECT_LT(i, unescaped.size()) << "unterminated quote";
        } else {
            // Outside quotes a percent sign is kept, so the field code %f comes back as the
            // argument "%f" and can be compared.
            inArgument = true;
            current += c;
        }
    }
    if (inArgument)
        arguments.push_back(current);
    return arguments;
}

// Pins the exact text in the file, where two layers add up. A "$" is quoted as \$ and its
// backslash is then doubled, giving \\$. A backslash in the path is quoted as two and ends up as
// four. A percent sign is doubled once.
TEST(ContextMenuEntries, ExecLineQuotesAndEscapesThePath)
{
    struct Case {
        const char* program;
        const char* expected;  // as it stands in the file
    };
    const Case cases[] = {
        {"/opt/farrowdeck/farrowdeck", R"("/opt/farrowdeck/farrowdeck" %f)"},
        {"/home/ann/My Apps/farrowdeck", R"("/home/ann/My Apps/farrowdeck" %f)"},
        {"/opt/a$HOME/fd", R"("/opt/a\\$HOME/fd" %f)"},
        {"/opt/a\"b/fd", R"("/opt/a\\"b/fd" %f)"},
        {"/opt/a`id`/fd", R"("/opt/a\\`id\\`/fd" %f)"},
        {"/opt/a\\b/fd", R"("/opt/a\\\\b/fd" %f)"},
        {"/opt/100%/fd", R"("/opt/100%%/fd" %f)"},
        {"/opt/%f/fd", R"("/opt/%%f/fd" %f)"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.program);
        EXPECT_EQ(execLine(row.program), row.expected);
    }
}

// Complements the exact comparison above: whatever the writer does to a path, reading it back must
// give that path and a separate "%f". The path ending in a backslash matters because a bare
// backslash there would escape the closing quote.
TEST(ContextMenuEntries, ExecLineReadsBackAsTheProgramAndOneFile)
{
    const char* programs[] = {
        "/opt/farrowdeck/farrowdeck",
        "/home/ann/My Apps/farrowdeck",
        "/tmp/'single' \"double\" `tick` $(x) ${y} \\ back/fd",
        "/tmp/;&|<>~*?#()[]{}!/fd",
        "/tmp/%%%f%u%/fd",
        "/tmp/Überprogramm/日本/fd",
        "/tmp/trailing\\",
    };
    for (const char* program : programs) {
        SCOPED_TRACE(program);
        const std::vector<std::string> expected = {program, "%f"};
        EXPECT_EQ(readExec(execLine(program)), expected);
    }
}

// Covers which program paths are refused before any entry is written. A percent sign is refused
// here although execLine() can escape it, so the two functions do not accept the same paths.
TEST(ContextMenuEntries, ProgramPathMustBeAbsoluteCleanUtf8)
{
    struct Case {
        const char* name;
        std::string path;
        bool usable;
    };
    // Some literals are split, as in "\x9c" "ber", because a hex escape takes in as many hex
    // digits as follow, and "b" and "e" are such digits. The bad sequences are a slash in two
    // bytes (C0 AF), U+D800 (ED A0 80), a three-byte character without its last byte, and U+110000
    // (F4 90 80 80), one past the last code point.
    const Case cases[] = {
        {"plain", "/opt/fd/farrowdeck", true},
        {"non-ASCII UTF-8", "/opt/\xc3\x9c" "ber/\xe6\x97\xa5/fd", true},
        {"four-byte UTF-8", "/opt/\xf0\x9f\x93\xa6/fd", true},
        {"empty", "", false},
        {"relative", "bin/farrowdeck", false},
        {"newline", "/opt/a\nb/fd", false},
        {"tab", "/opt/a\tb/fd", false},
        {"carriage return", "/opt/a\rb/fd", false},
        {"delete", "/opt/a\x7f" "b/fd", false},
        {"percent sign", "/opt/100%/fd", false},
        {"Latin-1 byte", "/opt/\xfc" "ber/fd", false},
        {"overlong slash", "/opt/\xc0\xaf/fd", false},
        {"surrogate", "/opt/\xed\xa0\x80/fd", false},
        {"cut short", "/opt/\xe6\x97", false},
        {"past U+10FFFF", "/opt/\xf4\x90\x80\x80/fd", false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // The function returns a value when it objects, so an empty result means that the path can
        // be used.
        EXPECT_EQ(!unusableProgramPath(row.path).has_value(), row.usable);
    }
}

// An absolute XDG_DATA_HOME wins. An unset, empty or relative one falls back to .local/share under
// HOME, with no doubled slash when HOME ends in one. If HOME is not absolute either, there is no
// answer, and the result is empty instead of a path relative to the current folder.
TEST(ContextMenuEntries, DataHomeFollowsTheBaseDirectoryRules)
{
    struct Case {
        const char* xdgDataHome;
        const char* home;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"/x/data", "/home/ann", "/x/data"},
        {"relative/data", "/home/ann", "/home/ann/.local/share"},
        {"", "/home/ann", "/home/ann/.local/share"},
        {nullptr, "/home/ann/", "/home/ann/.local/share"},
        {nullptr, "/", "/.local/share"},
        {nullptr, nullptr, std::nullopt},
        {nullptr, "", std::nullopt},
        {nullptr, "home/ann", std::nullopt},
    };
    for (const Case& row : cases) {
        // The null checks are needed because a std::string must not be built from a null pointer.
        SCOPED_TRACE(std::string(row.xdgDataHome ? row.xdgDataHome : "(unset)") + " / " +
                     (row.home ? row.home : "(unset)"));
        EXPECT_EQ(dataHome(row.xdgDataHome, row.home), row.expected);
    }
    // The configuration folder follows the same rules with its own default.
    EXPECT_EQ(configHome(nullptr, "/home/ann/"), "/home/ann/.config");
    EXPECT_EQ(configHome("relative", "/home/ann"), "/home/ann/.config");
    EXPECT_EQ(configHome("/x/config", "/home/ann"), "/x/config");
}

// Groups of "key=value" lines; a key given twice in a group fails the test.
using Groups = std::map<std::string, std::map<std::string, std::string>>;

Groups readEntry(const std::string& text)
{
    Groups groups;
    std::istringstream lines(text);
    std::string line;
    std::string group;
    while (std::getline(lines, line)) {
        // Skipping empty lines first also makes front() and back() below valid.
        if (line.empty() || line[0] == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            group = line.substr(1, line.size() - 2);
            EXPECT_EQ(groups.count(group), 0u) << "group twice: " << group;
            // Creates the group even if no key follows, so a second header of the same name is
            // noticed and a group without keys still counts.
            groups[group];
            continue;
        }
        // Only the first "=" separates, so a value may contain others: "Exec=a=b" gives the key
        // "Exec" and the value "a=b".
        const auto equals = line.find('=');
        EXPECT_NE(equals, std::string::npos) << line;
        EXPECT_FALSE(group.empty()) << "a key before the first group: " << line;
        const std::string key = line.substr(0, equals);
        EXPECT_EQ(groups[group].count(key), 0u) << "key twice: " << key;
        // On a line without "=", equals + 1 wraps round to 0 and the whole line becomes both key
        // and value. The check above has failed by then, and nothing is thrown.
        groups[group][key] = line.substr(equals + 1);
    }
    return groups;
}

// Runs the launcher as the scripts folders of GNOME Files and Caja run
// it: with the selected names as arguments, in the shown folder. The
// program it starts is a recorder that writes its arguments down.
TEST(ContextMenuEntries, LauncherHandsEveryPathWholeToTheProgram)
{
    const test::TempDir dir;
    // The path holds the characters a shell treats specially, and its folder name ends in a
    // backslash. It goes into the launcher's text, so poor quoting there would start something
    // else or nothing.
    const std::string program = dir.file("it's a \"program\" $HOME `x` \\/farrowdeck");
    std::filesystem::create_directories(std::filesystem::path(program).parent_path());
    // The recorder writes the argument count and then each argument, with a NUL after each. No
    // argument can contain a NUL, so even the name with a newline in it is recorded without
    // ambiguity.
    test::writeFile(program, "#!/bin/sh\nprintf '%s\\0' \"$#\" \"$@\" > \"$RECORD\"\n");
    std::filesystem::permissions(program, std::filesystem::perms(0755));
    const std::string script = dir.file("Pack with Farrowdeck");
    test::writeFile(script, launcherText(program, {}));
    std::filesystem::permissions(script, std::filesystem::perms(0755));
    const std::string shown = dir.file("shown folder");
    std::filesystem::create_directories(shown);

    const char* names[] = {
        "plain.txt", "two  spaces.txt", "it's \"q\" $HOME `id` \\ ;&|<>*?.txt", "new\nline.txt",
        "-starts-with-dash", "-x://not-a-uri", "%f %U %%.txt", "\xe6\x97\xa5\xe6\x9c\xac.txt", "trailing\\",
    };
    for (const char* name : names) {
        // Both forms must reach the program as the same absolute path, since the expected record
        // below does not depend on the form.
        for (const bool absolute : {false, true}) {
            SCOPED_TRACE(std::string(name) + (absolute ? " (absolute)" : " (relative)"));
            const std::string record = dir.file("record");
            // Without this, a round in which the program never ran could pass on the record of the
            // round before.
            std::filesystem::remove(record);
            const std::string argument = absolute ? shown + "/" + name : name;
            test::ProcessOptions options;
            options.environment["RECORD"] = record;
            // After -c and its script, "sh" fills $0 and the shown folder is $1. The shell changes
            // into that folder, drops it with shift, and becomes the launcher with what is left.
            // The extra "ignored" must not get through, which is why the expected count is 1.
            const auto result = test::runProcess(
                {"/bin/sh", "-c", "cd \"$1\" && shift && exec \"$@\"", "sh", shown, script, argument, "ignored"},
                options);
            ASSERT_EQ(result.exitCode, 0) << result.err;
            // The NULs are added as characters. Inside a plain literal, the first one would end
            // the text when it is converted to a string.
            const std::string expected = std::string("1") + '\0' + shown + "/" + name + '\0';
            EXPECT_EQ(test::readFile(record), expected);
        }
    }
    // A URI goes through as it is.
    const std::string uri = "file:///tmp/it's%20%22q%22.txt";
    test::ProcessOptions options;
    options.environment["RECORD"] = dir.file("record");
    const auto result = test::runProcess({"/bin/sh", "-c", "cd \"$1\" && shift && exec \"$@\"", "sh", shown, script, uri},
                                         options);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The escapes %20 and %22 stay undecoded, and the shown folder is not put in front as it would
    // be for a relative name.
    EXPECT_EQ(test::readFile(dir.file("record")), std::string("1") + '\0' + uri + '\0');
}

// GNOME Files and Caja offer their scripts for folders too: the launcher
// declines one, says why, and starts nothing. Where notify-send cannot show
// it (here it fails, as without a notification service), the reason goes
// to standard error.
// The query compares the program a launcher starts with the one asked
// about, so the program must come back out of the text exactly.
TEST(ContextMenuEntries, LauncherProgramReadsBackThePathItWasWrittenFor)
{
    // Filled in so that the launcher's text also carries the files and the folder list to clean
    // up. The program must still be found among those other paths.
    Leftovers leftovers;
    leftovers.ownFiles = {"/home/u/.local/share/farrowdeck/pack-with-farrowdeck"};
    leftovers.madeFolders = "/home/u/.local/share/farrowdeck/made-folders";
    for (const char* program : {"/usr/bin/farrowdeck", "/opt/it's here/farrowdeck", "/o/'", "/o/''x",
                                "/o/program=x"}) {
        SCOPED_TRACE(program);
        EXPECT_EQ(launcherProgram(launcherText(program, leftovers)), std::optional<std::string>(program));
    }
    // Four texts without a readable program: an empty one, one with no program line, one whose
    // quote is never closed, and one with text after the quote has closed. Each must give no
    // result and not a partial path.
    for (const char* text : {"", "#!/bin/sh\nexec x\n", "#!/bin/sh\nprogram='/a\n", "#!/bin/sh\nprogram='/a'b'\n"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(launcherProgram(text), std::nullopt);
    }
}

TEST(ContextMenuEntries, LauncherDeclinesAFolder)
{
    const test::TempDir dir;
    const std::string program = dir.file("farrowdeck");
    test::writeFile(program, "#!/bin/sh\n: > \"$RECORD\"\n");
    std::filesystem::permissions(program, std::filesystem::perms(0755));
    const std::string launcher = dir.file("launcher");
    test::writeFile(launcher, launcherText(program, {}));
    std::filesystem::permissions(launcher, std::filesystem::perms(0755));
    std::filesystem::create_directories(dir.file("bin"));
    test::writeFile(dir.file("bin/notify-send"), "#!/bin/sh\nexit 1\n");
    std::filesystem::permissions(dir.file("bin/notify-send"), std::filesystem::perms(0755));
    std::filesystem::create_directories(dir.file("shown/a folder"));
    std::filesystem::create_directory_symlink(dir.file("shown/a folder"), dir.file("shown/a link"));

    for (const char* name : {"a folder", "a link"}) {
        for (const bool absolute : {false, true}) {
            SCOPED_TRACE(std::string(name) + (absolute ? " (absolute)" : " (relative)"));
            test::ProcessOptions options;
            options.environment["RECORD"] = dir.file("record");
            // The failing notify-send comes first on the PATH, so it hides one that may be
            // installed on the machine, and no real notification appears.
            options.environment["PATH"] = dir.file("bin") + ":/usr/bin:/bin";
            const std::string argument = absolute ? dir.file("shown/") + name : name;
            const auto result = test::runProcess(
                {"/bin/sh", "-c", "cd \"$1\" && shift && exec \"$@\"", "sh", dir.file("shown"), launcher, argument},
                options);
            EXPECT_EQ(result.exitCode, 1);
            // The message gives the absolute path even when the launcher was handed a bare name.
            EXPECT_EQ(result.err, "Pack with Farrowdeck: " + dir.file("shown/") + name +
                                      " is a folder; give the file to pack\n");
            EXPECT_FALSE(std::filesystem::exists(dir.file("record"))) << "the program ran";
        }
    }
}

TEST(ContextMenuEntries, NemoActionIsForOneFileAndNeverAFolder)
{
    // The map is not const because the operator[] used below inserts missing keys. A missing key
    // therefore reads as an empty string and fails its comparison.
    Groups groups = readEntry(nemoActionText("/opt/fd/farrowdeck"));
    ASSERT_EQ(groups.size(), 1u);
    auto& action = groups["Nemo Action"];
    EXPECT_EQ(action["Name"], "Pack with Farrowdeck");
    EXPECT_EQ(action["Selection"], "s");
    EXPECT_EQ(action["Extensions"], "nodirs;");
    // Uses count() because reading the key with [] would create it.
    EXPECT_EQ(action.count("Mimetypes"), 0u);
    EXPECT_EQ(action["X-Farrowdeck-Registrar"], "true");
}

TEST(ContextMenuEntries, ServiceMenuHasOneActionForAllFiles)
{
    const std::string program = "/opt/fd/farrowdeck";
    Groups groups = readEntry(serviceMenuText(program));
    auto& entry = groups["Desktop Entry"];
    EXPECT_EQ(entry["Type"], "Service");
    EXPECT_EQ(entry["MimeType"], "all/allfiles;");
    EXPECT_EQ(entry["X-Farrowdeck-Registrar"], "true");
    const std::string actions = entry["Actions"];
    // Fatal, because calling back() on an empty string in the next check would be undefined.
    ASSERT_FALSE(actions.empty());
    ASSERT_EQ(actions.back(), ';');
    // A list value ends in a semicolon. With "x;" this leaves "x", and another semicolon inside
    // would mean a second action.
    const std::string action = actions.substr(0, actions.size() - 1);
    ASSERT_EQ(action.find(';'), std::string::npos) << "one action";
    // Must come before the lookup below, which would otherwise create an empty group and blur the
    // cause of the failure.
    ASSERT_EQ(groups.count("Desktop Action " + action), 1u);
    auto& group = groups["Desktop Action " + action];
    EXPECT_EQ(group["Name"], "Pack with Farrowdeck");
    EXPECT_EQ(readExec(group["Exec"]), (std::vector<std::string>{program, "%f"}));
}

}  // namespace
}  // namespace farrowdeck::shellext
