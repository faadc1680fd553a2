#pragma once
// What the main window decides without drawing anything: the enable states
// and colours of the split-size controls as the two check boxes change, where
// the keyboard focus goes, the rows of the preset list and the unit box, and
// whether a dropped path is taken. A face keeps one MainFormState per window,
// calls the click handlers below from its own and paints what controls()
// says.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/SizeText.h"

namespace farrowdeck::forms {

// The colours the window gives its inputs; a face maps them to its own.
enum class ControlColour {
    Background,           // the window's background (check boxes at start)
    Window,               // the system window colour: spzList at start
    InactiveCaptionText,  // an enabled input
    ButtonFace,           // a disabled input, and every input of a greyed group
};

// The controls the window moves the keyboard focus to.
enum class FocusTarget { Unchanged, FileName, Password, SplitSizeEdit, PresetList };

struct ControlState {
    bool enabled = true;  // the control's own flag, whatever its group's
    ControlColour colour = ControlColour::Window;
    bool operator==(const ControlState&) const = default;
};

// GroupBox1 and what lies in it.
struct SplitControls {
    bool groupEnabled = true;
    ControlState customChk{true, ControlColour::Background};
    ControlState splitSizeEdit{false, ControlColour::ButtonFace};
    ControlState unitCombo{false, ControlColour::ButtonFace};
    ControlState spzList{true, ControlColour::Window};
    bool operator==(const SplitControls&) const = default;
};

class MainFormState {
public:
    // The state at start: no click yet.
    const SplitControls& controls() const { return m_controls; }

    // "Custom" changed to `customTicked`: the list and the size inputs trade
    // places. Returns where the focus goes.
    FocusTarget customChkClick(bool customTicked);
    // "Don't split, crypt only" changed to `dontSplitTicked`; `customTicked`
    // is the state of "Custom" now. Ticked greys the whole group and leaves
    // the focus; unticked restores what "Custom" dictates.
    FocusTarget dontSplitChkClick(bool dontSplitTicked, bool customTicked);

private:
    SplitControls m_controls;
};

// Where the focus starts: the password box when the command line named a
// file (which fills the file name box), else the file name box.
FocusTarget startFocus(bool fileArgument);

// The rows of spzList, one per SplitSizePresets entry in table order.
std::vector<std::string> presetRows(const NumberSeparators& separators);

// The entries of unitCombo, in order: index 0 "KB", 1 "MB", 2 "GB".
inline constexpr std::array<const char*, 3> UnitItems = {"KB", "MB", "GB"};

// A dropped path becomes the file name only when it names something that is
// no folder; anything else is ignored without a word.
bool takesDroppedPath(const std::string& path);

// The caption of the main window: "Farrowdeck <version>".
std::string mainCaption();

}  // namespace farrowdeck::forms
