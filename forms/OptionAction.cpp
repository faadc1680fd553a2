/*
 * Brings the stored context-menu choice into line with what the registrar reports, then lets the
 * window edit a separate form state that reaches the options only after OK. The two predicates
 * decide whether the box is usable and ticked, and so whether the registrar is called.
 */
#include "forms/OptionAction.h"

namespace farrowdeck::forms {

bool entriesKnown(ContextMenuState state)
{
    return state != ContextMenuState::Unreadable && state != ContextMenuState::NoRegistrar;
}

bool entriesShownTicked(ContextMenuState state)
{
    // Partly counts as ticked, so OK on an untouched box still calls apply(true).
    return state == ContextMenuState::InPlace || state == ContextMenuState::Partly;
}

void optionActExecute(AppOptions& options, const std::function<void()>& save, ContextMenuRegistrar& registrar,
                      OptionDialog& dialog)
{
    const ContextMenuState entries = registrar.query();
    const bool known = entriesKnown(entries);
    const bool inMenu = entriesShownTicked(entries);
    if (known && (options.AddToContextMenu != 0) != inMenu) {
        options.AddToContextMenu = inMenu ? 1 : 0;
        save();
    }

    OptionFormState state;
    state.entries = entries;
    state.contextMenuTicked = inMenu;
    state.contextMenuEnabled = known;
    state.system = options.SelfExtractorRunsOn;
    state.strongEncryption = options.StrongEncryption;
    if (!dialog.show(state))
        return;

    // When the entries are unknown the box shows unticked whatever is stored, so copying it back
    // would lose the user's stored choice.
    if (known)
        options.AddToContextMenu = state.contextMenuTicked ? 1 : 0;
    options.SelfExtractorRunsOn = state.system;
    options.StrongEncryption = state.strongEncryption;
    save();
    if (known)
        registrar.apply(options.AddToContextMenu != 0);
}

std::vector<std::string> regsvr32Arguments(bool add, const std::string& libraryPath)
{
    if (add)
        return {"/s", libraryPath};
    return {"/u", "/s", libraryPath};
}

}  // namespace farrowdeck::forms
