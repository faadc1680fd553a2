#include "cli/InterruptedPacks.h"

#include <cstdint>
#include <iostream>
#include <vector>

#include "cli/CliError.h"
#include "cli/Commands.h"
#include "commit/AtomicFileSet.h"
#include "platform/Terminal.h"
#include "support/PathPieces.h"
#include "support/SizeText.h"

namespace farrowdeck::cli {
namespace {

using platform::PartialFolder;

bool isInterruptedCommitOf(const PartialFolder& partial, const std::string& file0Path)
{
    return !partial.ownerAlive && partial.kind == PartialFolder::Kind::Commit &&
           fileNamePart(partial.file0Path()) == fileNamePart(file0Path);
}

void note(const std::string& text)
{
    std::cerr << "farrowdeck-cli: note: " << terminalText(text) << "\n";
}

std::string howToSettle(const PartialFolder& partial)
{
    return partial.replacing ? "--recover restore puts the old set back, --recover finish completes the new one"
                             : "--recover restore takes the new set's files away again, --recover finish "
                               "completes the new set";
}

RecoverChoice askOnTerminal(const PartialFolder& partial)
{
    const std::string restore = partial.replacing ? "put the old set back" : "take the new files away again";
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto answer = platform::readLine(terminalText(describePartialFolder(partial)) + ".\n" +
                                               "[r] " + restore + ", [f] finish the new set, [s] stop here: ");
        if (!answer || answer->empty() || *answer == "s" || *answer == "S")
            break;
        if (*answer == "r" || *answer == "R")
            return RecoverChoice::Restore;
        if (*answer == "f" || *answer == "F")
            return RecoverChoice::Finish;
    }
    throw CliError(ExitFailure, "stopped; " + partial.path + " is left as it is");
}

// One line for every leftover removed: where, which, and what they took.
std::string removedLeftoversText(const std::string& folder, const std::vector<std::string>& names,
                                 std::int64_t bytes)
{
    std::string shown = folder;
    if (shown.size() > 1 && (shown.back() == '/' || shown.back() == '\\'))
        shown.pop_back();
    std::string text = "removed what interrupted packs left in " + shown + " (";
    for (std::size_t i = 0; i < names.size() && i < 3; ++i)
        text += (i > 0 ? ", " : "") + names[i];
    if (names.size() > 3)
        text += " and " + std::to_string(names.size() - 3) + " more";
    return text + ", " + FormatFileSize(bytes) + "): no complete set was in them";
}

}  // namespace

RecoverChoice recoverChoice(const std::optional<std::string>& value)
{
    if (!value)
        return RecoverChoice::Ask;
    if (*value == "restore")
        return RecoverChoice::Restore;
    if (*value == "finish")
        return RecoverChoice::Finish;
    throw usageError("--recover takes restore or finish, not " + *value);
}

void settleInterruptedPacks(const std::string& outputPath, RecoverChoice choice, bool quiet)
{
    const std::string folder = folderPart(outputPath);
    std::vector<std::string> removed;
    std::int64_t removedBytes = 0;
    for (const PartialFolder& partial : platform::partialFolders(folder.empty() ? "." : folder)) {
        if (partial.ownerAlive)
            continue;  // a pack that runs now: none of our business
        // Empty: killed between its last two steps. Nothing to tell.
        if (partial.kind == PartialFolder::Kind::Temporaries && platform::removeEmptyPartialFolder(partial))
            continue;
        // Killed before its commit: a set never whole, only our own files.
        std::int64_t bytes = 0;
        if (partial.kind == PartialFolder::Kind::Temporaries && platform::removeDeadTemporaries(partial, bytes)) {
            removed.push_back(fileNamePart(partial.path));
            removedBytes += bytes;
            continue;
        }
        if (!isInterruptedCommitOf(partial, outputPath)) {
            if (quiet)
                continue;
            if (partial.kind == PartialFolder::Kind::Temporaries)
                note(describePartialFolder(partial));
            else if (partial.kind == PartialFolder::Kind::Commit)
                note(describePartialFolder(partial) + "; packing a file of that name into this folder again "
                                                      "offers to restore or finish it");
            continue;
        }
        // Past the commit point only finishing is left: the new set stands
        // and the old files aside were agreed to go.
        RecoverChoice how = partial.stage == PartialFolder::Stage::NewInPlace ? RecoverChoice::Finish : choice;
        if (how == RecoverChoice::Ask) {
            if (!platform::isTerminal(platform::StandardStream::Input) ||
                !platform::isTerminal(platform::StandardStream::Error))
                throw CliError(ExitFailure, describePartialFolder(partial) + ". Settle it first: " +
                                                howToSettle(partial));
            how = askOnTerminal(partial);
        }
        const auto recovery =
            how == RecoverChoice::Restore ? platform::Recovery::Restore : platform::Recovery::Finish;
        std::string problem;
        if (!platform::recoverPartialFolder(partial, recovery, problem))
            throw CliError(ExitIo, "cannot settle what an interrupted pack left: " + problem);
        if (!quiet) {
            if (how == RecoverChoice::Restore)
                note(partial.replacing ? "put the old set of " + fileNamePart(outputPath) + " back from " + partial.path
                                       : "took the interrupted pack's files of " + fileNamePart(outputPath) +
                                             " away again (" + partial.path + ")");
            else if (partial.stage == PartialFolder::Stage::NewInPlace)
                note("the set of " + fileNamePart(outputPath) + " that an interrupted pack wrote was in place; "
                     "removed what it left in " + partial.path);
            else
                note("finished the set of " + fileNamePart(outputPath) + " that an interrupted pack left in " +
                     partial.path);
        }
    }
    // A killed pack's lock file means nothing any more; the name's own is
    // held by this run and stays.
    platform::removeStaleLocks(folder.empty() ? "." : folder);
    if (!removed.empty() && !quiet)
        note(removedLeftoversText(folder.empty() ? "." : folder, removed, removedBytes));
}

void noteInterruptedPacks(const std::string& setPath)
{
    const std::string folder = folderPart(setPath);
    for (const PartialFolder& partial : platform::partialFolders(folder.empty() ? "." : folder)) {
        if (isInterruptedCommitOf(partial, setPath))
            note(describePartialFolder(partial) + "; packing a file of that name into this folder again offers "
                                                  "to restore or finish it");
    }
}

}  // namespace farrowdeck::cli
