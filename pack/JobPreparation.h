#pragma once
// Job preparation without widgets: the checks of a job's inputs in their
// order, and the rules for the folder the set goes to. The window and the
// command line both go through here, so the rules exist once.

#include <cstdint>
#include <string>
#include <vector>

#include "pack/SetFiles.h"
#include "pack/SplitJob.h"

namespace farrowdeck {

// An input the user has to mend; the window shows it as a prompt.
enum class InputPrompt { None, FillFileName, FillPassword, FillSplitSize, SelectSplitSize };

// "Please fill file name" and the like; empty for None.
const char* promptText(InputPrompt prompt);

// Where a split size comes from; read only when the checks reach it.
class SplitSizeInput {
public:
    virtual ~SplitSizeInput() = default;
    // The size in bytes, or a prompt (with any value) when the user gave
    // none. May raise PackError for a size that is not a number.
    virtual std::int64_t read(InputPrompt& prompt) const = 0;
};

struct JobInputs {
    std::string sourcePath;  // as given; empty when none
    bool cryptOnly = false;
    bool passwordEmpty = true;
    bool encrypt = false;  // strong encryption: a password in either mode
    const SplitSizeInput* splitSize = nullptr;  // needed in split mode
};

// The checks before the summary, in order: a file name, an existing file
// (noSourceFileMessage() is raised), a password in crypt-only mode, a split
// size in split mode. Returns the first prompt; on None, job.cryptOnly and
// in split mode job.splitSize are set.
InputPrompt checkJobInputs(SplitJob& job, const JobInputs& inputs);

// What the chosen folder means for the job's set (job.outputPath set).
struct OutputCheck {
    ProtectedSetFile guarded;            // a set file that may never be written
    std::vector<std::string> existing;   // set files that exist: replacing needs consent
    std::vector<std::string> leftovers;  // what interrupted runs left in the folder
};
OutputCheck checkOutput(const SplitJob& job);

// The window's question before replacing: file 0's path (or the first
// existing file's), " already exist", and on the next line "overwrite ?";
// the part files that exist too are named on a line between.
std::string replaceQuestion(const SplitJob& job, const std::vector<std::string>& existing);

// "report.1, report.2 and 3 more": file names without their folder.
std::string fileNameList(const std::vector<std::string>& paths, std::size_t shown = 4);

}  // namespace farrowdeck
