#pragma once
// What interrupted packs left in a folder, told to the user; and, for a
// pack, the restore-or-finish of an interrupted commit of the same set
// (docs/commit-protocol.md).

#include <optional>
#include <string>

namespace farrowdeck::cli {

enum class RecoverChoice { Ask, Restore, Finish };

// "restore" or "finish" (--recover); raises a usage error otherwise.
RecoverChoice recoverChoice(const std::optional<std::string>& value);

// Before a pack of the set whose file 0 is `outputPath` looks for existing
// files (its name lock held): ends every interrupted commit of that set
// whose owner is gone, as `choice` says or, with Ask, as the user answers
// on the terminal; without a terminal raises a CliError that names
// --recover. Notes what other interrupted packs left (unless `quiet`).
void settleInterruptedPacks(const std::string& outputPath, RecoverChoice choice, bool quiet);

// For verify and extract: notes an interrupted commit of the set whose
// file 0 is `setPath` left in its folder.
void noteInterruptedPacks(const std::string& setPath);

}  // namespace farrowdeck::cli
