#include "forms/GoSequence.h"

#include <charconv>
#include <cmath>

#include "pack/PackError.h"
#include "pack/JobRules.h"
#include "support/PathPieces.h"

namespace farrowdeck::forms {
namespace {

// A fixed set of characters, so the result does not change with the C locale as isspace may.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The split size as the window holds it: a preset row, or the custom size.
class InputSplitSize : public SplitSizeInput {
public:
    InputSplitSize(const MainFormInputs& inputs, const NumberReader& readNumber)
        : m_inputs(inputs), m_readNumber(readNumber)
    {
    }

    std::int64_t read(InputPrompt& prompt) const override
    {
        if (m_inputs.custom) {
            if (m_inputs.splitSizeText.empty()) {
                prompt = InputPrompt::FillSplitSize;
                return 0;
            }
            const std::optional<long double> number =
                m_readNumber ? m_readNumber(m_inputs.splitSizeText) : std::nullopt;
            if (!number)
                throw PackError("'" + m_inputs.splitSizeText + "' is not a valid floating point value");
            const int unit = m_inputs.unitIndex < 0 || m_inputs.unitIndex > 2 ? 0 : m_inputs.unitIndex;
            return customSplitSize(*number, static_cast<SizeUnit>(unit));
        }
        if (m_inputs.presetIndex < 0 || m_inputs.presetIndex >= static_cast<int>(SplitSizePresets.size())) {
            prompt = InputPrompt::SelectSplitSize;
            return 0;
        }
        return SplitSizePresets[static_cast<std::size_t>(m_inputs.presetIndex)];
    }

private:
    // References only: the inputs and the reader must outlive this object, as they do in
    // checkInputs, where it is a local.
    const MainFormInputs& m_inputs;
    const NumberReader& m_readNumber;
};

}  // namespace

// Rewrites the text into the form from_chars reads, then converts it. With "," as decimal
// separator, " 1,5e3 " becomes "1.5e3" and gives 1500. Grouping is not accepted: "1.234,5" returns
// nothing at its ".".
std::optional<long double> readDecimalNumber(const std::string& text, const NumberSeparators& separators)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    // In the C form: "." as the decimal point, nothing else but digits, one
    // sign in front and an exponent.
    std::string plain;
    bool point = false;
    bool exponent = false;
    bool digits = false;
    for (std::size_t i = begin; i < end;) {
        const char c = text[i];
        // The separator may be longer than one byte, so it is compared as a string and skipped
        // whole. Only one is taken, and only before the exponent: "1,2,3" falls through to the
        // refusal. An empty separator means no fraction can be entered.
        if (!exponent && !point && !separators.decimal.empty() &&
            text.compare(i, separators.decimal.size(), separators.decimal) == 0) {
            plain += '.';
            point = true;
            i += separators.decimal.size();
            continue;
        }
        // Accepted characters leave this chain to be appended below. The branch for signs is empty
        // since its condition is the whole test: first character or straight after the "e", so
        // "1-2" is refused.
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if ((c == '+' || c == '-') &&
                   (i == begin || (exponent && (text[i - 1] == 'e' || text[i - 1] == 'E')))) {
        } else if ((c == 'e' || c == 'E') && digits && !exponent) {
            exponent = true;
        } else {
            return std::nullopt;
        }
        plain += c;
        ++i;
    }
    if (!digits)
        return std::nullopt;
    const char* first = plain.data();
    const char* last = plain.data() + plain.size();
    // from_chars takes a leading "-" but no "+".
    if (*first == '+')
        ++first;
    double value = 0;
    const auto [stop, error] = std::from_chars(first, last, value);
    // Catches what the scan lets through: for "1e" from_chars stops after the "1", so stop differs
    // from last, and "1e999" is out of range.
    if (error != std::errc() || stop != last || !std::isfinite(value))
        return std::nullopt;
    return value;
}

FocusTarget promptFocus(InputPrompt prompt)
{
    switch (prompt) {
    case InputPrompt::FillFileName: return FocusTarget::FileName;
    case InputPrompt::FillPassword: return FocusTarget::Password;
    case InputPrompt::FillSplitSize: return FocusTarget::SplitSizeEdit;
    case InputPrompt::SelectSplitSize: return FocusTarget::PresetList;
    case InputPrompt::None: break;
    }
    // None ends here: the focus stays where it is.
    return FocusTarget::Unchanged;
}

InputPrompt checkInputs(SplitJob& job, const MainFormInputs& inputs, const NumberReader& readNumber, bool encrypt)
{
    const InputSplitSize splitSize(inputs, readNumber);
    JobInputs checked;
    checked.sourcePath = inputs.fileName;
    checked.cryptOnly = inputs.dontSplit;
    checked.passwordEmpty = inputs.password.empty();
    checked.encrypt = encrypt;
    // Points at a local, so it is good only during the call below. The size has not been read yet;
    // a bad number shows up only when read() is called.
    checked.splitSize = &splitSize;
    return checkJobInputs(job, checked);
}

bool confirmSummary(SplitJob& job, const MainFormInputs& inputs, const GoSettings& settings, GoFace& face)
{
    // The chosen stub is the one measured, shown and copied; the run writes
    // the same password, so the header measured here is the one it writes.
    job.stubSystem = settings.stubSystem;
    job.encrypt = settings.encrypt;
    fillJobFigures(job, inputs.fileName, inputs.password);
    // Comes last because the lines are built from the job, which must hold the figures by now.
    return face.confirmSummary(summaryLines(job, settings.separators));
}

bool chooseOutput(SplitJob& job, GoFace& face)
{
    // Every pass starts at the source's folder, also after a "No".
    const std::string startFolder = folderPart(job.sourcePath);
    for (;;) {
        const std::string folder = face.chooseFolder(ChooseFolderTitle, startFolder);
        if (folder.empty())
            return false;
        job.outputPath = outputPathFor(folder, job.baseName, extensionPart(job.sourcePath));
        job.replaceExisting = false;

        const OutputCheck check = checkOutput(job);
        if (!check.guarded.path.empty()) {
            face.prompt(check.guarded.path + " " + check.guarded.reason + ".\rPlease choose another folder.",
                        FocusTarget::Unchanged);
            continue;
        }
        if (check.existing.empty())
            return true;
        if (face.askYesNo(replaceQuestion(job, check.existing))) {
            // Nothing is removed now: the run replaces these files only once
            // the new set is complete.
            job.replaceExisting = true;
            return true;
        }
    }
}

void goBtnClick(SplitJob& job, const MainFormInputs& inputs, const GoSettings& settings, GoFace& face)
{
    // Any problem is shown with the field to correct and ends the click; the user has to press Go
    // again.
    if (const InputPrompt problem = checkInputs(job, inputs, settings.readNumber, settings.encrypt); problem != InputPrompt::None) {
        face.prompt(promptText(problem), promptFocus(problem));
        return;
    }
    if (!confirmSummary(job, inputs, settings, face))
        return;
    if (!chooseOutput(job, face))
        return;
    face.launchRun(job);
}

}  // namespace farrowdeck::forms
