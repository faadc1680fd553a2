#include "forms/MainFormState.h"

#include "farrowdeck/Version.h"
#include "pack/JobRules.h"
#include "platform/File.h"

namespace farrowdeck::forms {
namespace {

// Each control is coloured by its own enabled flag, not by its group's.
ControlColour colourFor(bool enabled)
{
    return enabled ? ControlColour::InactiveCaptionText : ControlColour::ButtonFace;
}

}  // namespace

FocusTarget MainFormState::customChkClick(bool customTicked)
{
    m_controls.spzList = {!customTicked, colourFor(!customTicked)};
    m_controls.splitSizeEdit = {customTicked, colourFor(customTicked)};
    m_controls.unitCombo = {customTicked, colourFor(customTicked)};
    return m_controls.splitSizeEdit.enabled ? FocusTarget::SplitSizeEdit : FocusTarget::PresetList;
}

FocusTarget MainFormState::dontSplitChkClick(bool dontSplitTicked, bool customTicked)
{
    // Greying the group leaves its controls' own flags as they are; "Custom"
    // keeps the button face from now on.
    m_controls.groupEnabled = !dontSplitTicked;
    m_controls.customChk.colour = ControlColour::ButtonFace;
    m_controls.splitSizeEdit.colour = ControlColour::ButtonFace;
    m_controls.unitCombo.colour = ControlColour::ButtonFace;
    m_controls.spzList.colour = ControlColour::ButtonFace;
    if (dontSplitTicked)
        return FocusTarget::Unchanged;
    return customChkClick(customTicked);
}

FocusTarget startFocus(bool fileArgument)
{
    return fileArgument ? FocusTarget::Password : FocusTarget::FileName;
}

std::vector<std::string> presetRows(const NumberSeparators& separators)
{
    std::vector<std::string> rows;
    rows.reserve(SplitSizePresets.size());
    // Row i is preset i: job preparation takes the selected row as the index.
    for (const std::int64_t preset : SplitSizePresets)
        rows.push_back(FormatFileSize(preset, separators));
    return rows;
}

bool takesDroppedPath(const std::string& path)
{
    if (path.empty())
        return false;
    const platform::PathInfo info = platform::pathInfo(path);
    return info.exists && !info.isDirectory;
}

std::string mainCaption()
{
    return std::string("Farrowdeck ") + Version;
}

}  // namespace farrowdeck::forms
