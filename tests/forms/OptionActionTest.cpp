// The "Option" action without a window: what the window shows for each
// state of the entries, what OK stores and applies, and what Cancel and
// failures leave.

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <vector>

#include "forms/OptionAction.h"
#include "pack/PackError.h"

namespace farrowdeck::test {
namespace {

using forms::AppOptions;
using forms::ContextMenuState;
using forms::OptionFormState;

class ScriptedRegistrar final : public forms::ContextMenuRegistrar {
public:
    explicit ScriptedRegistrar(ContextMenuState state) : m_state(state) {}
    ContextMenuState query() override
    {
        ++queries;
        return m_state;
    }
    void apply(bool add) override
    {
        applied.push_back(add);
        if (failApply)
            throw PackError("Cannot start regsvr32");
    }
    int queries = 0;
    std::vector<bool> applied;
    bool failApply = false;

private:
    ContextMenuState m_state;
};

// Answers the window as a person would: OK with the given controls, or
// Cancel. Remembers what it was shown.
class ScriptedOptionDialog final : public forms::OptionDialog {
public:
    std::optional<OptionFormState> answer;  // nothing: Cancel
    std::optional<OptionFormState> shown;
    // Runs while the window is up, which lets a test look at what had happened by that moment.
    std::function<void()> whenShown;

    bool show(OptionFormState& state) override
    {
        EXPECT_FALSE(shown) << "the window was shown twice";
        // Copied before the answer is written into the state below; taken later, it would hold the
        // user's choices and not what the action passed in.
        shown = state;
        if (whenShown)
            whenShown();
        if (!answer)
            return false;
        // Only the two things a user can change are copied. The entries and the enabled flag stay
        // as the action set them, whatever the answer holds.
        state.contextMenuTicked = answer->contextMenuTicked;
        state.system = answer->system;
        return true;
    }
};

struct ActionRow {
    const char* name;
    ContextMenuState entries;
    std::int32_t stored;
    bool shownTicked;
    bool shownEnabled;
    std::optional<OptionFormState> answer;
    std::int32_t finalAddToContextMenu;
    StubSystem finalSystem;
    int saves;  // after the window
    std::vector<bool> applied;
    int savesBeforeWindow;  // opening the window stores nothing
};

// Fills only the two fields that ScriptedOptionDialog copies; the others keep their defaults and
// have no effect.
OptionFormState ok(bool ticked, StubSystem system = StubSystem::Windows)
{
    OptionFormState state;
    state.contextMenuTicked = ticked;
    state.system = system;
    return state;
}

TEST(OptionAction, ShowsWhatIsThereStoresAndAppliesOnOk)
{
    const std::optional<OptionFormState> cancel;
    const ActionRow rows[] = {
        {"in place, unticked and OK", ContextMenuState::InPlace, 1, true, true, ok(false), 0, StubSystem::Windows, 1, {false}, 0},
        {"in place, OK unchanged applies again", ContextMenuState::InPlace, 1, true, true, ok(true), 1, StubSystem::Windows, 1, {true}, 0},
        {"a stored 7 with the entries there", ContextMenuState::InPlace, 7, true, true, ok(true), 1, StubSystem::Windows, 1, {true}, 0},
        {"partly there shows ticked", ContextMenuState::Partly, 1, true, true, ok(true, StubSystem::Linux), 1, StubSystem::Linux, 1, {true}, 0},
        {"gone behind our back: shown unticked, Cancel keeps the store", ContextMenuState::Absent, 1, false, true, cancel, 1, StubSystem::Windows, 0, {}, 0},
        {"gone behind our back: OK stores what was shown", ContextMenuState::Absent, 1, false, true, ok(false), 0, StubSystem::Windows, 1, {false}, 0},
        {"absent, ticked and OK", ContextMenuState::Absent, 0, false, true, ok(true), 1, StubSystem::Windows, 1, {true}, 0},
        {"there though stored off: Cancel keeps the store", ContextMenuState::InPlace, 0, true, true, cancel, 0, StubSystem::Windows, 0, {}, 0},
        {"unreadable: only the system is stored", ContextMenuState::Unreadable, 1, false, false, ok(false, StubSystem::Linux), 1, StubSystem::Linux, 1, {}, 0},
        {"no registrar: nothing is applied", ContextMenuState::NoRegistrar, 0, false, false, ok(true), 0, StubSystem::Windows, 1, {}, 0},
        {"cancel stores nothing and runs nothing", ContextMenuState::InPlace, 1, true, true, cancel, 1, StubSystem::Windows, 0, {}, 0},
    };
    for (const ActionRow& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedRegistrar registrar(row.entries);
        ScriptedOptionDialog dialog;
        dialog.answer = row.answer;
        AppOptions options{row.stored, StubSystem::Windows};
        int saves = 0;
        int savesBeforeWindow = -1;
        dialog.whenShown = [&] { savesBeforeWindow = saves; };
        std::vector<AppOptions> savedValues;
        forms::optionActExecute(options, [&] { ++saves; savedValues.push_back(options); }, registrar, dialog);

        EXPECT_EQ(registrar.queries, 1);
        ASSERT_TRUE(dialog.shown);
        EXPECT_EQ(dialog.shown->entries, row.entries);
        EXPECT_EQ(dialog.shown->contextMenuTicked, row.shownTicked);
        EXPECT_EQ(dialog.shown->contextMenuEnabled, row.shownEnabled);
        EXPECT_EQ(options.AddToContextMenu, row.finalAddToContextMenu);
        EXPECT_EQ(options.SelfExtractorRunsOn, row.finalSystem);
        EXPECT_EQ(savesBeforeWindow, row.savesBeforeWindow);
        EXPECT_EQ(saves - savesBeforeWindow, row.saves);
        EXPECT_EQ(registrar.applied, row.applied);
        // What is stored last is what the options say now.
        if (!savedValues.empty()) {
            EXPECT_EQ(savedValues.back().AddToContextMenu, options.AddToContextMenu);
            EXPECT_EQ(savedValues.back().SelfExtractorRunsOn, options.SelfExtractorRunsOn);
        }
    }
}

TEST(OptionAction, AFailedSaveRunsNothing)
{
    ScriptedRegistrar registrar(ContextMenuState::InPlace);
    ScriptedOptionDialog dialog;
    dialog.answer = ok(false);
    AppOptions options;
    // The exception has to reach the caller unchanged, so that the failure can be reported there.
    EXPECT_THROW(forms::optionActExecute(
                     options, [] { throw forms::SettingsError("Failed to set data for 'addToContextMenu'"); },
                     registrar, dialog),
                 forms::SettingsError);
    // OK asked for the entries to be removed, yet apply() was not reached: saving comes first, so
    // a choice that could not be stored does not alter the system.
    EXPECT_TRUE(registrar.applied.empty());
}

TEST(OptionAction, AToolThatCannotStartIsReportedAfterTheChoiceIsStored)
{
    ScriptedRegistrar registrar(ContextMenuState::Absent);
    registrar.failApply = true;
    ScriptedOptionDialog dialog;
    dialog.answer = ok(true);
    AppOptions options{0, StubSystem::Windows};
    int saves = 0;
    EXPECT_THROW(forms::optionActExecute(options, [&] { ++saves; }, registrar, dialog), PackError);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(options.AddToContextMenu, 1);
}

TEST(OptionAction, Regsvr32ArgumentsRegisterOrUnregisterSilently)
{
    // The path has spaces and is expected as one list element without added quotes.
    const std::string dll = "C:\\Program Files\\Farrowdeck\\Farrowdeck.dll";
    EXPECT_EQ(forms::regsvr32Arguments(true, dll), (std::vector<std::string>{"/s", dll}));
    EXPECT_EQ(forms::regsvr32Arguments(false, dll), (std::vector<std::string>{"/u", "/s", dll}));
}

}  // namespace
}  // namespace farrowdeck::test
