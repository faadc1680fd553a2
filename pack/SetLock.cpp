#include "pack/SetLock.h"

#include "pack/PackError.h"
#include "support/PathPieces.h"

namespace farrowdeck {

void lockSetName(platform::SetNameLock& lock, const std::string& outputPath)
{
    std::error_code error;
    platform::LockHolder holder;
    if (lock.acquire(outputPath, error, nullptr, &holder))
        return;
    if (error == std::errc::resource_unavailable_try_again && holder.othersFile) {
        // Anyone may put a file of that name in a shared folder and hold
        // it; what it says of a process is that user's word, not ours.
        throw PackError("Cannot create " + outputPath + ": the lock on this set's name is held by another user's file, " +
                               lock.lockPath() + " (owner: " + holder.owner +
                               "); pack into a folder of your own, or ask its owner to remove it",
                           PackError::Cause::OutputExists);
    }
    if (error == std::errc::resource_unavailable_try_again) {
        const std::string who =
            holder.pid > 0 ? "another pack (process " + std::to_string(holder.pid) + ")" : "another pack";
        throw PackError("Cannot create " + outputPath + ": " + who +
                               " is writing this set now; try again when it has ended",
                           PackError::Cause::OutputExists);
    }
    // The lock file is the first thing written in the folder: its failure
    // (a read-only or missing folder) is the set's.
    throw PackError("Cannot create " + outputPath + " (" + error.message() + ")");
}

std::string commitFailureText(const platform::CommitFailure& failure, const std::string& outputPath)
{
    std::string text = (failure.movingAside ? "Cannot replace " : "Cannot create ") + failure.failedPath;
    // The run makes the same test to choose Cause::OutputExists, so the two must change together.
    if (failure.error == std::errc::file_exists && !failure.movingAside)
        text += ": a file of that name appeared while the set was written";
    else if (failure.error)
        text += " (" + failure.error.message() + ")";
    for (const std::string& path : failure.foreign)
        text += "; " + path + " is another program's file now and was left alone";
    switch (failure.state) {
    case platform::CommitState::Unchanged:
        break;
    case platform::CommitState::OldRestored:
        text += "; the old set was put back as it was, and nothing new was written";
        break;
    case platform::CommitState::Stranded: {
        text += "; the old set could not be put back whole:";
        // Shared by both loops, so their entries form one list: "a.exe is at X, a.1 still holds
        // the new set's file". Only the very first entry goes without a comma.
        bool first = true;
        for (const auto& stranded : failure.stranded) {
            text += first ? " " : ", ";
            first = false;
            text += fileNamePart(stranded.finalPath) + " is at " + stranded.nowAt;
            // A cancelled operation is no reason worth telling, so the entry then gives just the
            // place.
            if (stranded.error && stranded.error != std::errc::operation_canceled)
                text += " (" + stranded.error.message() + ")";
        }
        for (const std::string& path : failure.newLeftInPlace) {
            text += first ? " " : ", ";
            first = false;
            text += fileNamePart(path) + " still holds the new set's file";
        }
        text += "; no complete set stands under the names of " + fileNamePart(outputPath) +
                ". Pack it again to restore the old set or finish the new one";
        break;
    }
    }
    return text;
}

}  // namespace farrowdeck
