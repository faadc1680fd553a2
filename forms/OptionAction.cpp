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
    // The box shows what is in place; the stored choice changes only at OK,
    // so that Cancel leaves the store exactly as it was (a fresh account
    // keeps no values at all).
    const bool inMenu = entriesShownTicked(entries);

    OptionFormState state;
    state.entries = entries;
    state.contextMenuTicked = inMenu;
    state.contextMenuEnabled = known;
    state.system = options.SelfExtractorRunsOn;
    state.strongEncryption = options.StrongEncryption;
    if (!dialog.show(state))
        return;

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
