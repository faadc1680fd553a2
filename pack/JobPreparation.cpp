/*
 * Checks what the user entered before a job is worked out, and words the prompts and the replace
 * question. checkJobInputs stops at the first problem: missing input comes back as a prompt, a bad
 * source path as an exception. checkOutput comes later, once job.outputPath is set, and its list
 * of existing files is what replaceQuestion turns into text.
 */
#include "pack/JobPreparation.h"

#include <algorithm>

#include "pack/PackError.h"
#include "pack/JobRules.h"
#include "commit/AtomicFileSet.h"
#include "pack/FileRoutines.h"
#include "support/PathPieces.h"

namespace farrowdeck {

const char* promptText(InputPrompt prompt)
{
    switch (prompt) {
    case InputPrompt::None:
        return "";
    case InputPrompt::FillFileName:
        return "Please fill file name";
    case InputPrompt::FillPassword:
        return "Please fill password";
    case InputPrompt::FillSplitSize:
        return "Please fill split size";
    case InputPrompt::SelectSplitSize:
        return "Please select split size";
    }
    return "";
}

InputPrompt checkJobInputs(SplitJob& job, const JobInputs& inputs)
{
    if (inputs.sourcePath.empty())
        return InputPrompt::FillFileName;
    if (!FileExistsNotDir(inputs.sourcePath))
        throw PackError(noSourceFileMessage(inputs.sourcePath));
    // Stored before the remaining checks, so a prompt returned further down leaves cryptOnly
    // updated but splitSize as it was.
    job.cryptOnly = inputs.cryptOnly;
    // Crypt-only ends here: the size input is not read, may be null, and job.splitSize keeps its
    // old value.
    if (job.cryptOnly)
        return inputs.passwordEmpty ? InputPrompt::FillPassword : InputPrompt::None;
    if (inputs.splitSize == nullptr)
        return InputPrompt::SelectSplitSize;
    InputPrompt prompt = InputPrompt::None;
    const std::int64_t size = inputs.splitSize->read(prompt);
    // An encrypted set always has a password, split or not.
    if (prompt == InputPrompt::None && inputs.encrypt && inputs.passwordEmpty)
        return InputPrompt::FillPassword;
    // With a prompt set, the size read is meaningless and must not reach the job.
    if (prompt == InputPrompt::None)
        job.splitSize = size;
    return prompt;
}

OutputCheck checkOutput(const SplitJob& job)
{
    OutputCheck check;
    check.guarded = protectedSetFile(job);
    check.existing = existingSetFiles(job);
    check.leftovers = platform::partialLeftovers(folderPart(job.outputPath));
    return check;
}

std::string fileNameList(const std::vector<std::string>& paths, std::size_t shown)
{
    std::string list;
    const std::size_t named = std::min(paths.size(), shown);
    for (std::size_t i = 0; i < named; ++i) {
        // " and " joins the last name only when nothing is left over: three paths give "a, b and
        // c", six with shown at 4 give "a, b, c, d and 2 more".
        if (i > 0)
            list += (i + 1 == named && named == paths.size()) ? " and " : ", ";
        list += fileNamePart(paths[i]);
    }
    if (named < paths.size())
        list += " and " + std::to_string(paths.size() - named) + " more";
    return list;
}

std::string replaceQuestion(const SplitJob& job, const std::vector<std::string>& existing)
{
    if (existing.empty())
        return {};
    const bool firstExists = existing.front() == job.outputPath;
    const std::string& named = firstExists ? job.outputPath : existing.front();
    std::string question = named + " already exist";
    // Skipping the first entry relies on the empty list having returned above.
    const std::vector<std::string> others(existing.begin() + 1, existing.end());
    if (!others.empty())
        question += "\r" + std::string(others.size() == 1 ? "so does " : "so do ") + fileNameList(others);
    return question + "\roverwrite ?";
}

}  // namespace farrowdeck
