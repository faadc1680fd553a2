// Our action in a user's uca.xml: added and taken out again without
// touching a byte of anything else, and a file we cannot read left alone.
// Every file we produce is read back by a real XML parser (xmllint).

#include "shellext/ContextMenuEntries.h"
#include "shellext/ThunarActions.h"
#include "testkit/Process.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace farrowdeck::shellext {
namespace {

const std::string Ours = thunarActionXml("/opt/fd/farrowdeck");

// The names of the actions in `text` as xmllint reads them, in order, one a
// line (xmllint prints text nodes escaped again).
std::string actionNamesByXmllint(const std::string& text)
{
    const test::TempDir dir;
    test::writeFile(dir.file("uca.xml"), text);
    const auto result = test::runProcess(
        {"/usr/bin/xmllint", "--noout", "--nonet", dir.file("uca.xml")});
    EXPECT_EQ(result.exitCode, 0) << result.err << text;
    const auto names = test::runProcess(
        {"/usr/bin/xmllint", "--nonet", "--xpath", "/actions/action/name[not(@xml:lang)]/text()",
         dir.file("uca.xml")});
    return names.out;
}

struct WellFormed {
    const char* name;
    std::string text;
    const char* userActions;  // the names xmllint finds before ours is added, one a line
};

const WellFormed WellFormedFiles[] = {
    {"Thunar's own layout",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n<action>\n\t<icon>utilities-terminal</icon>\n"
     "\t<name>Open Terminal Here</name>\n\t<unique-id>1688000000000-1</unique-id>\n"
     "\t<command>exo-open --working-directory %f --launch TerminalEmulator</command>\n"
     "\t<directories/>\n</action>\n</actions>\n",
     "Open Terminal Here\n"},
    {"a document type with an internal subset, comments and translations",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE actions [\n  <!ELEMENT actions (action)+>\n"
     "  <!-- a ] and a > in a comment -->\n  <!ATTLIST name xml:lang CDATA #IMPLIED>\n]>\n"
     "<!-- mine -->\n<actions>\n\n  <action>\n    <name>Search</name>\n    <name xml:lang=\"de\">Suchen</name>\n"
     "    <command>catfish --path=%f</command>\n  </action>\n\n</actions>\n",
     "Search\n"},
    {"attributes holding > and quotes, CDATA, entities, no final newline, CRLF",
     "<?xml version='1.0'?>\r\n<actions>\r\n<action>\r\n<name a='x>y' b=\"it's\">A &amp; B</name>\r\n"
     "<command><![CDATA[a <b> %f]]></command>\r\n</action><action><name>Second</name></action>\r\n</actions >",
     "A &amp; B\nSecond\n"},
    {"an empty list", "<actions></actions>", ""},
    {"a byte order mark", "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<actions>\n</actions>\n", ""},
};

TEST(ThunarActions, AddingAndRemovingOursLeavesEveryOtherByte)
{
    for (const WellFormed& row : WellFormedFiles) {
        SCOPED_TRACE(row.name);
        const UcaEdit added = withOurAction(row.text, Ours);
        ASSERT_TRUE(added.ok) << added.error;
        EXPECT_EQ(added.removed, 0);
        EXPECT_EQ(actionNamesByXmllint(added.text), std::string(row.userActions) + "Pack with Farrowdeck\n");

        // Adding again replaces ours: still one.
        const UcaEdit again = withOurAction(added.text, Ours);
        ASSERT_TRUE(again.ok) << again.error;
        EXPECT_EQ(again.removed, 1);
        EXPECT_EQ(again.text, added.text);

        const UcaEdit removed = withoutOurAction(again.text);
        ASSERT_TRUE(removed.ok) << removed.error;
        EXPECT_EQ(removed.removed, 1);
        EXPECT_EQ(removed.text, row.text) << "the user's file comes back byte for byte";
    }
}

TEST(ThunarActions, FindsOursByItsUniqueIdWhateverThunarDidToIt)
{
    // Thunar's editor rewrites the file when the user changes any action;
    // it keeps the unique-id but may change everything around it.
    const std::string user = "<action><name>Mine</name><unique-id>1-1</unique-id></action>\n";
    const std::string rewritten = "  <action>\n    <icon></icon>\n    <name>Renamed by the user</name>\n"
                                  "    <unique-id>\n      farrowdeck-pack-with-farrowdeck\n    </unique-id>\n"
                                  "    <command>'/old/place/farrowdeck' %f</command>\n  </action>\n";
    const std::string text = "<actions>\n" + user + rewritten + rewritten + "</actions>\n";
    const UcaEdit removed = withoutOurAction(text);
    ASSERT_TRUE(removed.ok) << removed.error;
    EXPECT_EQ(removed.removed, 2);
    EXPECT_EQ(removed.text, "<actions>\n" + user + "</actions>\n");

    // Someone else's action that only mentions our id elsewhere stays.
    const std::string lookalike =
        "<actions><action><name>farrowdeck-pack-with-farrowdeck</name><unique-id>2</unique-id></action></actions>";
    EXPECT_EQ(withoutOurAction(lookalike).removed, 0);
}

TEST(ThunarActions, LeavesAFileItCannotReadAlone)
{
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"empty", ""},
        {"not XML", "Open Terminal Here = exo-open %f\n"},
        {"another root", "<menu><action/></menu>"},
        {"an empty root", "<actions/>"},
        {"cut off inside an action", "<actions>\n<action>\n<name>Mine</name>\n"},
        {"tags that do not match", "<actions><action><name>x</action></name></actions>"},
        {"a comment that never ends", "<actions><!-- </actions>"},
        {"text after the root", "<actions></actions>\ntrailing words"},
        {"a second root", "<actions></actions><actions></actions>"},
        {"an attribute that never ends", "<actions><action a=\"x></action></actions>"},
        {"CDATA that never ends", "<actions><action><![CDATA[x</action></actions>"},
        {"a document type that never ends", "<!DOCTYPE actions [ <!ELEMENT actions ANY> <actions></actions>"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const UcaEdit added = withOurAction(row.text, Ours);
        EXPECT_FALSE(added.ok);
        EXPECT_FALSE(added.error.empty());
        EXPECT_FALSE(withoutOurAction(row.text).ok);
    }
}

TEST(ThunarActions, NewFileHoldsOnlyOurs)
{
    EXPECT_EQ(actionNamesByXmllint(newUcaFile(Ours)), "Pack with Farrowdeck\n");
    // Our command is XML-escaped: a program path with & and < survives.
    const std::string awkward = thunarActionXml("/opt/a&b<c>/farrowdeck");
    const test::TempDir dir;
    test::writeFile(dir.file("uca.xml"), newUcaFile(awkward));
    const auto command = test::runProcess(
        {"/usr/bin/xmllint", "--nonet", "--xpath", "string(/actions/action/command)", dir.file("uca.xml")});
    EXPECT_EQ(command.out, "'/opt/a&b<c>/farrowdeck' %f\n");
}

}  // namespace
}  // namespace farrowdeck::shellext
