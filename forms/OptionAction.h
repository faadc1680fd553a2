#pragma once
// The "Option" action for every face: what the options window shows, and
// the order in which OK stores the choices and applies the context-menu
// choice at once. The step that puts the entry in place or takes it away
// is injected: regsvr32 on Farrowdeck.dll on Windows, farrowdeck-shellext
// on Linux.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "forms/AppOptions.h"

namespace farrowdeck::forms {

// The window's fixed texts.
inline constexpr char OptionHeading[] = "Option";
inline constexpr char OptionCheckCaption[] = "Add shortcut to context menu";
inline constexpr char OptionSystemCaption[] = "Self-extractor runs on:";
// What the password does, and its two choices.
inline constexpr char OptionProtectionCaption[] = "Password:";
inline constexpr char OptionClassicCaption[] = "classic scrambling";
inline constexpr char OptionStrongCaption[] = "strong encryption";
// Under the two choices: the classic choice keeps the password in the set,
// recoverable by anyone who has it.
inline constexpr char OptionClassicNote[] =
    "Classic scrambling hides the file from a casual look only: the password can be read from the set. "
    "Do not use a password you use elsewhere.";
// The strong choice's explanation, where the face shows one.
inline constexpr char OptionStrongHint[] =
    "ChaCha20-Poly1305 with a key from the password (scrypt): the set shows neither the "
    "file's name nor its size without the password. Read by this version and later ones.";
inline constexpr int OptionResultOk = 1;
inline constexpr int OptionResultCancel = 2;

// What is in place, as the registrar reads it back.
enum class ContextMenuState {
    InPlace,      // every entry is there, for this program
    Partly,       // some are, but not all, or for another program
    Absent,       // none of ours is there
    Unreadable,   // the registrar could not read them back
    NoRegistrar,  // there is no registrar to read them
};

// Whether the state is one the registrar can change: the box is usable.
bool entriesKnown(ContextMenuState state);
// Whether the box shows ticked for the state.
bool entriesShownTicked(ContextMenuState state);

// The options window's controls, as the face shows them and as the user
// leaves them at OK.
struct OptionFormState {
    ContextMenuState entries = ContextMenuState::Absent;
    bool contextMenuTicked = false;   // CheckBox1
    bool contextMenuEnabled = true;   // CheckBox1 usable
    StubSystem system = StubSystem::Windows;
    bool strongEncryption = false;  // "Password:" classic scrambling or strong encryption
};

// Puts the context-menu entry in place or takes it away; the face's tool.
class ContextMenuRegistrar {
public:
    virtual ~ContextMenuRegistrar() = default;
    // What is in place now.
    virtual ContextMenuState query() = 0;
    // Adds (`add`) or removes the entry, without waiting for the tool to
    // end. Raises PackError when the tool cannot be found or started.
    virtual void apply(bool add) = 0;
};

// Shows the options window modally with `state`; on OK the face writes the
// controls back into `state` and returns true; Cancel, Esc and the close box
// return false.
class OptionDialog {
public:
    virtual ~OptionDialog() = default;
    virtual bool show(OptionFormState& state) = 0;
};

// The "Option" action. Asks the registrar what is in place and shows it in
// the window, without storing anything or changing `options`; after OK sets
// the options from the window (so the stored choice follows what was in
// place unless the user changed the box), calls `save` (which raises
// SettingsError when the options could not be stored; nothing is applied
// then) and, when the entries could be read, applies the choice. After
// Cancel nothing more is stored and nothing runs.
void optionActExecute(AppOptions& options, const std::function<void()>& save, ContextMenuRegistrar& registrar,
                      OptionDialog& dialog);

// regsvr32's arguments for the choice: "/s" and the library, "/u" in front
// to remove. Each is one argument: no shell reads them.
std::vector<std::string> regsvr32Arguments(bool add, const std::string& libraryPath);

// The library regsvr32 registers, beside the program.
inline constexpr char ShellExtensionLibrary[] = "Farrowdeck.dll";

}  // namespace farrowdeck::forms
