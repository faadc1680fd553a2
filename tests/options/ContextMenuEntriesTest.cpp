// The text of the two entries: the Exec line's escaping, the checks on the
// program path, and where the entries go.

#include "shellext/ContextMenuEntries.h"

#include <gtest/gtest.h>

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
    // First pass, over the string escapes. In the file a dollar sign in the path stands as \\$;
    // this pass makes it \$, and the second pass makes it a plain $.
    std::string unescaped;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char next = value[++i];
            switch (next) {
            case 's': unescaped += ' '; break;
            case 'n': unescaped += '\n'; break;
            case 't': unescaped += '\t'; break;
            case 'r': unescaped += '\r'; break;
            case '\\': unescaped += '\\'; break;
            // An unknown escape keeps its backslash, so the second pass still sees it and can
            // judge it by the quoting rules.
            default: unescaped += '\\'; unescaped += next; break;
            }
        } else {
            unescaped += value[i];
        }
    }
    // Second pass: splits at spaces outside quotes and undoes the quoting inside them.
    std::vector<std::string> arguments;
    std::string current;
    // Tells an empty quoted argument, which counts, from a run of spaces, which does not.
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
            // Ends with i on the closing quote; the outer loop then steps past it.
            for (++i; i < unescaped.size() && unescaped[i] != '"'; ++i) {
                if (unescaped[i] == '\\' && i + 1 < unescaped.size()) {
                    const char next = unescaped[i + 1];
                    EXPECT_TRUE(next == '"' || next == '`' || next == '$' || next == '\\')
                        << "a backslash inside quotes escapes only \" ` $ \\";
                    current += next;
                    ++i;
                } else if (unescaped[i] == '%') {
                    // The doubled percent sign is folded only inside quotes. The bare %f after the
                    // program is left alone, so callers see it as an argument of its own.
                    EXPECT_TRUE(i + 1 < unescaped.size() && unescaped[i + 1] == '%')
                        << "a lone % inside quotes would read as a field code";
                    current += '%';
                    ++i;
                } else {
                    current += unescaped[i];
                }
            }
            // Running off the end means that no closing quote was found.
            EXPECT_LT(i, unescaped.size()) << "unterminated quote";
        } else {
            inArgument = true;
            current += c;
        }
    }
    // The last argument has no space after it to push it.
    if (inArgument)
        arguments.push_back(current);
    return arguments;
}

// Pins the exact bytes, where the round trip below would accept any equivalent spelling.
TEST(ContextMenuEntries, ExecLineQuotesAndEscapesThePath)
{
    struct Case {
        const char* program;
        const char* expected;  // as it stands in the file
    };
    // Two layers apply in turn. A quote, backtick, dollar or backslash first gets a backslash for
    // the quoting, then backslashes are doubled for the string escapes: " becomes \" and then \\",
    // and a single backslash ends up as four. A percent sign is just doubled. The %f stays outside
    // the quotes so that it remains a field code.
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

TEST(ContextMenuEntries, ExecLineReadsBackAsTheProgramAndOneFile)
{
    // Mixes characters that are special to a shell, to the quoting or to field codes. In the last
    // path an unescaped trailing backslash would swallow the closing quote.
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
        // Exactly two arguments: the path unchanged, however many spaces it has, and the field
        // code for the file.
        const std::vector<std::string> expected = {program, "%f"};
        EXPECT_EQ(readExec(execLine(program)), expected);
    }
}

TEST(ContextMenuEntries, ProgramPathMustBeAbsoluteCleanUtf8)
{
    struct Case {
        const char* name;
        std::string path;
        bool usable;
    };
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
        {"Latin-1 byte", "/opt/\xfc" "ber/fd", false},
        {"overlong slash", "/opt/\xc0\xaf/fd", false},
        {"surrogate", "/opt/\xed\xa0\x80/fd", false},
        {"cut short", "/opt/\xe6\x97", false},
        {"past U+10FFFF", "/opt/\xf4\x90\x80\x80/fd", false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(!unusableProgramPath(row.path).has_value(), row.usable);
    }
}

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
        SCOPED_TRACE(std::string(row.xdgDataHome ? row.xdgDataHome : "(unset)") + " / " +
                     (row.home ? row.home : "(unset)"));
        EXPECT_EQ(dataHome(row.xdgDataHome, row.home), row.expected);
    }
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
        // Testing for an empty line first is what allows front() and back() below.
        if (line.empty() || line[0] == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            group = line.substr(1, line.size() - 2);
            EXPECT_EQ(groups.count(group), 0u) << "group twice: " << group;
            // Creates the group even if no key follows, so that callers can count it.
            groups[group];
            continue;
        }
        // Splits at the first equals sign, so a value may contain more of them.
        const auto equals = line.find('=');
        EXPECT_NE(equals, std::string::npos) << line;
        EXPECT_FALSE(group.empty()) << "a key before the first group: " << line;
        const std::string key = line.substr(0, equals);
        EXPECT_EQ(groups[group].count(key), 0u) << "key twice: " << key;
        groups[group][key] = line.substr(equals + 1);
    }
    return groups;
}

TEST(ContextMenuEntries, DesktopEntryOffersPackWithFarrowdeckForAnyFile)
{
    const std::string program = "/opt/my apps/farrowdeck";
    Groups groups = readEntry(desktopEntryText(program));
    ASSERT_EQ(groups.size(), 1u);
    auto& entry = groups["Desktop Entry"];
    EXPECT_EQ(entry["Type"], "Application");
    EXPECT_EQ(entry["Name"], "Pack with Farrowdeck");
    EXPECT_EQ(readExec(entry["Exec"]), (std::vector<std::string>{program, "%f"}));
    EXPECT_EQ(entry["TryExec"], program);
    // Every file type but folders is a kind of application/octet-stream.
    EXPECT_EQ(entry["MimeType"].rfind("application/octet-stream;", 0), 0u);
    EXPECT_EQ(entry["MimeType"].find("inode/"), std::string::npos);
    EXPECT_EQ(entry.count("NoDisplay"), 0u) << "some Open With choosers leave NoDisplay entries out";
    EXPECT_EQ(entry["X-Farrowdeck-Registrar"], "true");
}

// Follows the references within the text: the Actions list names an action, and a group of that
// name must hold the command.
TEST(ContextMenuEntries, ServiceMenuHasOneActionForAllFiles)
{
    const std::string program = "/opt/fd/farrowdeck";
    Groups groups = readEntry(serviceMenuText(program));
    auto& entry = groups["Desktop Entry"];
    EXPECT_EQ(entry["Type"], "Service");
    EXPECT_EQ(entry["MimeType"], "all/allfiles;");
    EXPECT_EQ(entry["X-Farrowdeck-Registrar"], "true");
    const std::string actions = entry["Actions"];
    ASSERT_FALSE(actions.empty());
    ASSERT_EQ(actions.back(), ';');
    // Drops the closing semicolon. If the list were "pack;", the name would be "pack" and its
    // group "Desktop Action pack"; a semicolon still left inside would mean a second action.
    const std::string action = actions.substr(0, actions.size() - 1);
    ASSERT_EQ(action.find(';'), std::string::npos) << "one action";
    // Checked before the lookup, since indexing the map would create the missing group.
    ASSERT_EQ(groups.count("Desktop Action " + action), 1u);
    auto& group = groups["Desktop Action " + action];
    EXPECT_EQ(group["Name"], "Pack with Farrowdeck");
    // Goes through the reader above, so the command is judged by the arguments a desktop would get
    // and not by its spelling.
    EXPECT_EQ(readExec(group["Exec"]), (std::vector<std::string>{program, "%f"}));
}

}  // namespace
}  // namespace farrowdeck::shellext
