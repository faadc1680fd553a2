// The About window's texts and links, the help page's place, and the error
// box's text rules.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "farrowdeck/Version.h"
#include "forms/AboutTexts.h"
#include "forms/ErrorText.h"

namespace farrowdeck::test {
namespace {

using forms::AboutAction;
using forms::AboutClick;
using forms::AboutTarget;

// Two separate calls are compared, so a text that changed between showings of the window would
// fail here; author and notice are the ones checked twice.
TEST(AboutTexts, AreTheMakersAndTheSameAtEveryShowing)
{
    const forms::AboutTexts first = forms::aboutTexts();
    EXPECT_EQ(first.author, "The Farrowdeck developers");
    EXPECT_EQ(first.website, "https://quorvane.example/");
    EXPECT_EQ(first.email, "farrowdeck@quorvane.example");
    // The version is taken from the build's macro, so a new version needs no change here, while
    // the words around it are fixed.
    EXPECT_EQ(first.notice, std::string("Version ") + FD_PROJECT_VERSION + " - free to use and share");
    const forms::AboutTexts second = forms::aboutTexts();
    EXPECT_EQ(second.author, first.author);
    EXPECT_EQ(second.notice, first.notice);
}

// The site and mail texts are handed to aboutClick as arguments, so the address it returns has to
// come from what the caller shows.
TEST(AboutTexts, ClicksOpenExactlyWhatTheLinksShowOrCloseTheWindow)
{
    const std::string site = "https://quorvane.example/";
    const std::string mail = "farrowdeck@quorvane.example";
    // Each row compares the whole AboutAction, address included. Email gets "mailto:" put before
    // it, the website is passed on unchanged, and the rows that open nothing must leave the
    // address empty.
    struct {
        AboutTarget target;
        AboutAction action;
    } const rows[] = {
        {AboutTarget::Email, {AboutClick::OpenLink, "mailto:" + mail}},
        {AboutTarget::Website, {AboutClick::OpenLink, site}},
        {AboutTarget::Background, {AboutClick::CloseWindow, ""}},
        {AboutTarget::Picture, {AboutClick::CloseWindow, ""}},
        {AboutTarget::Other, {AboutClick::Nothing, ""}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.target));
        EXPECT_EQ(forms::aboutClick(row.target, site, mail), row.action);
    }
    // What the label shows now, nothing added.
    EXPECT_EQ(forms::aboutClick(AboutTarget::Email, site, "other@example.org").address, "mailto:other@example.org");
}

TEST(AboutTexts, LinksTurnLighterUnderThePointer)
{
    // Each of the three colour bytes rises under the pointer (09 to 5C, 3B to 83, 90 to D0), so
    // the link is lighter whichever byte is red.
    EXPECT_EQ(forms::linkColour(true), 0x5C83D0u);
    EXPECT_EQ(forms::linkColour(false), 0x093B90u);
}

TEST(AboutTexts, QuickStartIsTheHelpPageUnderTheProgramsFolder)
{
#ifdef _WIN32
    // The folder comes in with its separator already at the end, and the rest is joined with the
    // platform's own one, hence the two branches.
    EXPECT_EQ(forms::quickStartPath("C:\\Apps\\Farrowdeck\\"), "C:\\Apps\\Farrowdeck\\help\\Farrowdeck.htm");
#else
    EXPECT_EQ(forms::quickStartPath("/opt/farrowdeck/"), "/opt/farrowdeck/help/Farrowdeck.htm");
#endif
}

TEST(ErrorText, ADotEndsAMessageThatEndsInALetterOrADigit)
{
    // The rows fit one rule: a dot is added when the last byte is above "." (0x2E). "-" (0x2D),
    // "!" (0x21) and the space (0x20) are below it and stay as they are. The German row ends in
    // byte 0x9F, which must be compared as unsigned; as a negative char it would fall below the
    // dot and get none.
    struct {
        const char* message;
        const char* shown;
    } const rows[] = {
        {"File not found : /tmp/a.txt", "File not found : /tmp/a.txt."},
        {"ends in a digit 7", "ends in a digit 7."},
        {"already ends.", "already ends."},
        {"a-", "a-"},
        {"trailing ", "trailing "},
        {"Datei gr\xc3\xbc\xc3\x9f", "Datei gr\xc3\xbc\xc3\x9f."},
        {"question?", "question?."},  // "?" comes after "." in ASCII
        {"stop!", "stop!"},
        {"", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        EXPECT_EQ(forms::errorBoxText(row.message), row.shown);
    }
}

TEST(ErrorText, CarriageReturnsBreakLines)
{
    EXPECT_EQ(forms::displayLines("Fatal error : cannot find \r/x/stub.exe"), "Fatal error : cannot find \n/x/stub.exe");
    // "\r\n" counts as one break and a lone "\r" as one too, while a "\n" already there is kept.
    // Turning every "\r" into "\n" by itself would give "a\n\nb" here.
    EXPECT_EQ(forms::displayLines("a\r\nb\rc\n"), "a\nb\nc\n");
    EXPECT_EQ(forms::displayLines("\r\r"), "\n\n");
}

TEST(ErrorText, GuardedShowsWhatTheHandlerRaisedAndGoesOn)
{
    std::string shown;
    // The text is captured by reference, so it holds whatever the last error box showed and can be
    // checked after each call.
    const auto show = [&](const std::string& text) { shown = text; };
    EXPECT_TRUE(forms::guarded([] {}, show));
    EXPECT_EQ(shown, "");
    EXPECT_FALSE(forms::guarded([] { throw std::runtime_error("Cannot create /x/a.1"); }, show));
    // The raised message has passed through the dot rule: it ends in the digit 1, so a dot is
    // added.
    EXPECT_EQ(shown, "Cannot create /x/a.1.");
    // A thrown int carries no message, so a fixed sentence is shown; guarded still returns false
    // instead of letting the exception out.
    EXPECT_FALSE(forms::guarded([] { throw 42; }, show));
    EXPECT_EQ(shown, "Unexpected failure.");
}

}  // namespace
}  // namespace farrowdeck::test
