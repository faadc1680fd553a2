#pragma once
// Writing and removing the file managers' entries for the current user.
// Only files that carry our mark are replaced or removed; a file of someone
// else's under one of our names, or a link there, is left as it is and
// reported. Every write lands under its final name only when complete.

#include <string>
#include <vector>

namespace farrowdeck::shellext {

// Where the entries go: the user's data and configuration folders, and the
// system configuration folders in which Thunar keeps its default actions.
struct Places {
    std::string dataHome;
    std::string configHome;
    std::vector<std::string> configDirs;
};

// One entry file of ours and which file managers read it.
struct EntryFile {
    std::string path;
    std::string readers;
};

// The files a registration writes, in the order it writes them, with the
// file managers that read each.
std::vector<EntryFile> entryFiles(const Places& places);

// What a registration or removal did: the lines to print when not silent,
// and the problems (each one file left as it was).
struct Outcome {
    std::vector<std::string> done;
    std::vector<std::string> problems;
};

// Installs every entry for `program` (an absolute path already checked).
Outcome registerEntries(const Places& places, const std::string& program);
// Removes every entry of ours, and the "Open With" entry that earlier
// versions wrote.
Outcome unregisterEntries(const Places& places);

// What stands where one of our entries goes.
enum class EntryState {
    InPlace,     // ours, as a registration for the program would write it
    OutOfDate,   // ours, but for another program or from another version
    Missing,     // nothing of ours (Thunar's file may hold the user's actions)
    NotOurs,     // someone else's file, or one we cannot read as Thunar's
    Unreadable,  // there, but it cannot be read
};

struct EntryStatus {
    EntryFile file;
    EntryState state;
};

// Reads every entry file back. With no program, any entry of ours counts as
// in place.
std::vector<EntryStatus> queryEntries(const Places& places, const std::string* program);

}  // namespace farrowdeck::shellext
