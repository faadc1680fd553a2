#pragma once
// What GO does, for every face: the checks of the main window's inputs in
// their order with their prompts, the summary, the output folder and the
// question before replacing, then the launch of the run. The face answers
// through GoFace; everything else is decided here. The checks themselves
// are pack/JobPreparation's and pack/JobRules'.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "forms/MainFormState.h"
#include "forms/SummaryLines.h"
#include "pack/JobPreparation.h"
#include "pack/SplitJob.h"
#include "support/SizeText.h"
#include "support/Wipe.h"

namespace farrowdeck::forms {

// The beeps that go with a prompt and with the question before replacing.
inline constexpr std::uint32_t PromptBeep = 0x80;
inline constexpr std::uint32_t QuestionBeep = 0x40;
// The title of the folder chooser.
inline constexpr char ChooseFolderTitle[] = "Split to :";

// The main window's inputs when GO is pressed. Paths are in the file
// system's encoding (UTF-8 on Windows too), as typed: nothing is trimmed.
struct MainFormInputs {
    std::string fileName;       // fnEdit
    std::string password;       // passEdit
    bool dontSplit = false;     // dontSplitChk
    bool custom = false;        // customChk
    std::string splitSizeText;  // splitSizeEdit
    int unitIndex = 0;          // unitCombo: 0 KB, 1 MB, 2 GB
    int presetIndex = -1;       // spzList's selected row, -1 for none

    ~MainFormInputs() { wipeText(password); }
};

// Reads the custom size as the user's locale writes numbers; nothing when
// the text is no number.
using NumberReader = std::function<std::optional<long double>(const std::string& text)>;

// A plain decimal number: an optional sign, digits with at most one
// `separators.decimal` among or before them, an optional exponent; blanks
// around it are ignored, group separators are not accepted.
std::optional<long double> readDecimalNumber(const std::string& text, const NumberSeparators& separators);

// The control each prompt sends the focus to.
FocusTarget promptFocus(InputPrompt prompt);

// The checks before the summary, in order, on `job`: the first prompt, or
// None. Raises PackError for a source that names no file, a custom size
// that is no number ("'<text>' is not a valid floating point value") or
// does not fit ("Invalid floating point operation").
InputPrompt checkInputs(SplitJob& job, const MainFormInputs& inputs, const NumberReader& readNumber,
                        bool encrypt = false);

// What the sequence asks of the face. Each call is modal; none is made
// after the sequence has ended.
class GoFace {
public:
    virtual ~GoFace() = default;
    // The information box with OK and PromptBeep; then the focus moves to
    // `focus` (Unchanged: it stays).
    virtual void prompt(const std::string& message, FocusTarget focus) = 0;
    // The summary window with these lines; true when it closed with OK.
    virtual bool confirmSummary(const SummaryLines& summary) = 0;
    // The folder chooser titled `title`, opened at `startFolder` (its own
    // choice when empty); the chosen folder, or empty when cancelled.
    virtual std::string chooseFolder(const std::string& title, const std::string& startFolder) = 0;
    // The confirmation box with Yes and No and QuestionBeep; true for Yes.
    virtual bool askYesNo(const std::string& question) = 0;
    // Opens the progress window for `job` and returns when it is gone
    // (ProgressProtocol does the rest).
    virtual void launchRun(SplitJob& job) = 0;
};

struct GoSettings {
    StubSystem stubSystem = StubSystem::Windows;  // the option's choice
    bool encrypt = false;                         // strong encryption instead of the classic scrambling
    NumberSeparators separators;                  // for the sizes shown
    NumberReader readNumber;                      // for the custom size
};

// The whole of GO. Raises PackError with the program's messages when a
// check fails (the face shows it in the error box); returns after the run,
// or when a prompt, the summary or the folder chooser ended the job.
void goBtnClick(SplitJob& job, const MainFormInputs& inputs, const GoSettings& settings, GoFace& face);

// The steps of goBtnClick, for a face or a test that needs one alone.
// Fills the job's figures and asks the summary; false when not confirmed.
bool confirmSummary(SplitJob& job, const MainFormInputs& inputs, const GoSettings& settings, GoFace& face);
// Asks for the folder until one is chosen whose set may be written (a file
// of the set that must never be written brings a prompt, existing files the
// question); false when the chooser was cancelled. Sets job.outputPath and
// job.replaceExisting.
bool chooseOutput(SplitJob& job, GoFace& face);

}  // namespace farrowdeck::forms
