#pragma once
// Files that appear under their final names together, or not at all.
//
// Every file is written in a private folder made for the set inside the
// output folder (".farrowdeck-partial-XXXXXX", so a leftover is easy to
// recognise) and renamed to its final name by commit(). Until then nothing
// exists under a final name; on abandon(), destruction, or a terminating
// signal (see removeTemporariesOnSignals) the set removes its own temporaries
// and nothing else. A final name that is a symbolic link is replaced as a
// link, never followed.

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/File.h"

namespace farrowdeck::platform {

// The prefix of the private folders that hold a set while it is written.
inline constexpr char PartialFolderPrefix[] = ".farrowdeck-partial-";

class AtomicFileSet {
public:
    enum class Replace { Never, Existing };

    AtomicFileSet() = default;
    ~AtomicFileSet();
    AtomicFileSet(const AtomicFileSet&) = delete;
    AtomicFileSet& operator=(const AtomicFileSet&) = delete;

    // Creates the temporary for `finalPath` (created exclusively, with
    // `mode` less the umask) and returns it open for reading and writing.
    // Every file of one set must share one folder. A closed File with
    // `error` set on a failure.
    File create(const std::string& finalPath, unsigned mode, std::error_code& error);

    // Renames every temporary to its final name, in the order created, and
    // removes the private folder. With Replace::Never a final name that
    // exists (a dangling link counts) fails the commit, and the files this
    // commit had already put in place are taken away again, so the folder is
    // as it was. `failedPath` (may be null) receives the final name that
    // failed.
    bool commit(Replace replace, std::error_code& error, std::string* failedPath = nullptr);

    // Removes the temporaries and the private folder; a no-op once committed.
    void abandon();

    const std::vector<std::string>& finalPaths() const { return m_finalPaths; }
    // The private folder, empty before the first create().
    const std::string& partialFolder() const { return m_partialFolder; }

private:
    bool open(const std::string& folder, std::error_code& error);

    int m_folderFd = -1;   // the output folder
    int m_partialFd = -1;  // the private folder inside it
    int m_slot = -1;       // the signal handler's record of this set
    std::string m_folder;
    std::string m_partialFolder;
    std::vector<std::string> m_finalPaths;
};

// Writes `contents` to `path` through an AtomicFileSet of one file.
bool writeFileAtomically(const std::string& path, std::string_view contents, unsigned mode,
                         AtomicFileSet::Replace replace, std::error_code& error);

// Makes SIGINT, SIGTERM, SIGHUP and SIGQUIT remove the temporaries of every
// set still being written, then end the process as the signal would have.
// For programs that do not handle these signals themselves.
void removeTemporariesOnSignals();

// Makes writing past the file-size limit an ordinary write error (EFBIG)
// instead of a signal that ends the process.
void ignoreFileSizeSignal();

// The leftovers of interrupted runs in `folder` (private folders of sets
// that were never committed), as full paths.
std::vector<std::string> partialLeftovers(const std::string& folder);

}  // namespace farrowdeck::platform
