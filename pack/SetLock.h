#pragma once
// One writer per set name: the run and the command line take the lock on
// the set's name here, and say the same when another pack holds it.

#include <string>

#include "commit/AtomicFileSet.h"

namespace farrowdeck {

// Takes `lock` on the name of the set whose file 0 is `outputPath`. Raises
// PackError: with Cause::OutputExists when another pack writes that set
// now, with Cause::Failure when the lock cannot be taken at all.
void lockSetName(platform::SetNameLock& lock, const std::string& outputPath);

// The user's sentence for a commit that failed: what failed, and what the
// output folder holds now.
std::string commitFailureText(const platform::CommitFailure& failure, const std::string& outputPath);

}  // namespace farrowdeck
