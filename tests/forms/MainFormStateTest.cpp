// The main window's split-size controls through every sequence of clicks,
// the rows of the preset list, where the focus starts and which dropped
// paths are taken.

#include <gtest/gtest.h>

#include <vector>

#include "forms/MainFormState.h"
#include "pack/JobRules.h"
#include "testkit/TempDir.h"

namespace farrowdeck::test {
namespace {

using forms::ControlColour;
using forms::ControlState;
using forms::FocusTarget;
using forms::MainFormState;
using forms::SplitControls;

// Short names for the two colours the size edit, unit combo and preset list change between.
// Background and Window stand only in the start values, so the rows spell those out.
constexpr ControlColour Face = ControlColour::ButtonFace;
constexpr ControlColour Enabled = ControlColour::InactiveCaptionText;

// "ticked" is the state the box has after the click, not the one it had before.
struct Click {
    enum Box { Custom, DontSplit } box;
    bool ticked;
};

// "after" is compared once all clicks are replayed, and lastFocus is the answer to the last click
// alone. The focus that earlier clicks return is not checked.
struct StateRow {
    const char* name;
    std::vector<Click> clicks;
    SplitControls after;
    FocusTarget lastFocus;
};

// Applies the clicks as the window's boxes would deliver them: each click
// changes one box, and "Don't split" is told the state of "Custom".
FocusTarget replay(MainFormState& state, const std::vector<Click>& clicks)
{
    // Mirrors the "Custom" box, which starts unticked and changes only on its own clicks. For
    // Custom on, DontSplit on, DontSplit off, the last call is dontSplitChkClick(false, true), so
    // the focus goes to the size edit; without the first click it would be (false, false) and go
    // to the preset list.
    bool custom = false;
    // Stays Unchanged for an empty click list, which is what the "at start" row expects.
    FocusTarget focus = FocusTarget::Unchanged;
    for (const Click& click : clicks) {
        if (click.box == Click::Custom) {
            custom = click.ticked;
            focus = state.customChkClick(custom);
        } else {
            focus = state.dontSplitChkClick(click.ticked, custom);
        }
    }
    return focus;
}

TEST(MainFormState, SplitControlsFollowTheTwoBoxes)
{
    const ControlState on{true, Enabled};
    const ControlState offFace{false, Face};
    // Enabled yet grey: a control whose own flag is still on while the group around it is off.
    const ControlState onFace{true, Face};
    const StateRow rows[] = {
        {"at start", {},
         {true, {true, ControlColour::Background}, offFace, offFace, {true, ControlColour::Window}},
         FocusTarget::Unchanged},
        {"custom ticked", {{Click::Custom, true}},
         {true, {true, ControlColour::Background}, on, on, offFace}, FocusTarget::SplitSizeEdit},
        {"custom ticked then unticked", {{Click::Custom, true}, {Click::Custom, false}},
         {true, {true, ControlColour::Background}, offFace, offFace, on}, FocusTarget::PresetList},
        // The group greys as a whole; the controls keep their own flags.
        {"don't split ticked", {{Click::DontSplit, true}},
         {false, {true, Face}, offFace, offFace, onFace}, FocusTarget::Unchanged},
        {"don't split ticked after custom", {{Click::Custom, true}, {Click::DontSplit, true}},
         {false, {true, Face}, onFace, onFace, offFace}, FocusTarget::Unchanged},
        {"don't split unticked, custom unticked", {{Click::DontSplit, true}, {Click::DontSplit, false}},
         {true, {true, Face}, offFace, offFace, on}, FocusTarget::PresetList},
        // "Custom" never gets its colour back once the group was greyed.
        {"custom, don't split, undone", {{Click::Custom, true}, {Click::DontSplit, true}, {Click::DontSplit, false}},
         {true, {true, Face}, on, on, offFace}, FocusTarget::SplitSizeEdit},
    };
    for (const StateRow& row : rows) {
        SCOPED_TRACE(row.name);
        // A new state for each row, because a colour greyed by one sequence would otherwise carry
        // over into the next.
        MainFormState state;
        EXPECT_EQ(replay(state, row.clicks), row.lastFocus);
        const SplitControls& got = state.controls();
        // Compared field by field, so a failure names the control that differs.
        EXPECT_EQ(got.groupEnabled, row.after.groupEnabled);
        EXPECT_EQ(got.customChk, row.after.customChk);
        EXPECT_EQ(got.splitSizeEdit, row.after.splitSizeEdit);
        EXPECT_EQ(got.unitCombo, row.after.unitCombo);
        EXPECT_EQ(got.spzList, row.after.spzList);
    }
}

TEST(MainFormState, FocusStartsInThePasswordBoxOnlyWithAFileArgument)
{
    EXPECT_EQ(forms::startFocus(false), FocusTarget::FileName);
    EXPECT_EQ(forms::startFocus(true), FocusTarget::Password);
}

TEST(MainFormState, PresetRowsAreThePresetsInTableOrder)
{
    const std::vector<std::string> expected = {"100 KB", "500 KB", "1 MB",   "1.4 MB", "2 MB",   "5 MB",  "10 MB",
                                               "20 MB",  "50 MB",  "100 MB", "150 MB", "650 MB", "700 MB"};
    // The second separator is the decimal one: "." gives "1.4 MB" here and "," gives "1,4 MB"
    // below.
    EXPECT_EQ(forms::presetRows(NumberSeparators{",", "."}), expected);
    // The user's decimal separator, in row 3 only.
    const std::vector<std::string> comma = forms::presetRows(NumberSeparators{".", ","});
    // Stops the test on a wrong size, since the indexes 3 and 12 below would read past the end of
    // a shorter list.
    ASSERT_EQ(comma.size(), SplitSizePresets.size());
    EXPECT_EQ(comma[3], "1,4 MB");
    EXPECT_EQ(comma[12], "700 MB");
}

TEST(MainFormState, UnitsAreKbMbGbInOrder)
{
    // STREQ compares the characters; EXPECT_EQ on C strings would compare their addresses.
    EXPECT_STREQ(forms::UnitItems[0], "KB");
    EXPECT_STREQ(forms::UnitItems[1], "MB");
    EXPECT_STREQ(forms::UnitItems[2], "GB");
}

TEST(MainFormState, ADroppedPathIsTakenOnlyWhenItNamesNoFolder)
{
    const TempDir dir;
    writeFile(dir.file("report.pdf"), "x");
    writeFile(dir.file("empty"), "");
    // Only a file that exists is taken, and its size plays no part: the zero-byte "empty" passes,
    // while the folder itself, a name never written and an empty path are refused.
    struct {
        std::string path;
        bool taken;
    } const rows[] = {
        {dir.file("report.pdf"), true},
        {dir.file("empty"), true},
        {dir.path(), false},
        {dir.file("missing"), false},
        {"", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(forms::takesDroppedPath(row.path), row.taken);
    }
}

TEST(MainFormState, CaptionCarriesTheVersion)
{
    // Built from the version macro instead of a written-out number, so a new version needs no edit
    // here.
    EXPECT_EQ(forms::mainCaption(), std::string("Farrowdeck ") + FD_PROJECT_VERSION);
}

}  // namespace
}  // namespace farrowdeck::test
