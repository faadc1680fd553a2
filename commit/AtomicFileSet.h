#pragma once
// Files that appear under their final names together, or not at all; the
// commit protocol of docs/commit-protocol.md.
//
// Every file is written in a private folder made for the set inside the
// output folder (".farrowdeck-partial-<pid>-XXXXXXXX", so a leftover is easy
// to recognise and its owner can be told) and renamed to its final name by
// commit(). Until then nothing exists under a final name; on abandon(),
// destruction, or a terminating signal (see removeTemporariesOnSignals) the
// set removes its own temporaries and nothing else. A final name that is a
// symbolic link is replaced as a link, never followed.
//
// Replacing a set of several files: the old set's files go aside into the
// private folder (file 0 first), the new files are renamed into place
// (file 0 last), then the old files are removed. A failure puts back what
// was moved; a kill leaves a plan in the private folder from which the next
// run can restore the old set or finish the new one (recoverPartialFolder).
// Whatever happens, a file 0 under its final name has only files of its
// own set under the set's other names.
//
// The portable sequencing is in commit/AtomicFileSet.cpp, over the
// primitives of platform/CommitPrimitives.h.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "commit/CommitHooks.h"
#include "platform/CommitPrimitives.h"
#include "platform/File.h"
#include "platform/SetIo.h"

namespace farrowdeck::platform {

// The prefix of every name Farrowdeck itself puts in an output folder.
inline constexpr char PrivateNamePrefix[] = ".farrowdeck-";
// The prefix of the private folders that hold a set while it is written.
using io::PartialFolderPrefix;
// The prefix of the lock files of set names (see SetNameLock).
inline constexpr char LockFilePrefix[] = ".farrowdeck-lock-";

// What the folder holds after a commit failed.
enum class CommitState {
    Unchanged,     // nothing under a final name was touched
    OldRestored,   // old files were moved aside and all put back
    Stranded,      // some old files could not be put back: see `stranded`
};

struct CommitFailure {
    std::error_code error;
    std::string failedPath;  // the final name whose step failed
    bool movingAside = false;  // the step was moving the old file there aside
    CommitState state = CommitState::Unchanged;
    // Old files that could not be put back: final path, and where it is now
    // (inside the private folder, which is kept with its plan).
    struct Stranded {
        std::string finalPath;
        std::string nowAt;
        std::error_code error;
    };
    std::vector<Stranded> stranded;
    // New files that could not be taken back from their final names.
    std::vector<std::string> newLeftInPlace;
    // A file of someone else's that took one of the set's names meanwhile
    // and was left alone.
    std::vector<std::string> foreign;
};

// After a successful commit: what could not be cleaned up (the new set is
// in place all the same).
struct CommitNotes {
    std::string keptFolder;  // the private folder, kept with old files in it
};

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

    // A name that belongs to the set being replaced though the new set has
    // no file of that name (an old part beyond the new set's last, the old
    // checksum file when the new set has none): with Replace::Existing what
    // is there goes aside with the old set and is removed at the end.
    void alsoReplace(const std::string& finalPath);

    // Puts every temporary under its final name. With Replace::Never a
    // final name that exists (a dangling link counts) fails the commit;
    // with Replace::Existing the files there are replaced (see above). On
    // a failure the files this commit put in place are taken back (only
    // those that are still the very files it put there) and the old files
    // are put back; `failure` says how that went.
    bool commit(Replace replace, CommitFailure& failure, CommitNotes* notes = nullptr);
    // The same, for callers that need only the error and the failed name.
    bool commit(Replace replace, std::error_code& error, std::string* failedPath = nullptr);

    // Removes the temporaries and the private folder; a no-op once
    // committed, and after a failed commit that kept the folder.
    void abandon();

    const std::vector<std::string>& finalPaths() const { return m_finalPaths; }
    // Where the `index`-th file created lies until the commit, for a
    // program of another's that has to read or change it by its path.
    std::string temporaryPath(std::size_t index) const;
    // The private folder, empty before the first create().
    const std::string& partialFolder() const { return m_partialFolder; }

private:
    bool open(const std::string& folder, std::error_code& error);
    void release();
    // Removes the private folder when it is empty; false when it stays.
    bool removePrivateFolder();
    void releaseHolds();

    // The phases of a commit (AtomicFileSet.cpp), over one run's plan and
    // what it has done so far.
    struct CommitRun;
    void planCommit(CommitRun& run, bool replacing) const;
    bool placeAlone(CommitRun& run, CommitFailure& failure);
    bool moveOldAside(CommitRun& run, CommitFailure& failure);
    bool placeNewFiles(CommitRun& run, CommitFailure& failure);
    void finishCommit(CommitRun& run, CommitNotes* notes);
    bool undoCommit(CommitRun& run, CommitFailure& failure);

    std::intptr_t m_folder = -1;   // the output folder
    std::intptr_t m_partial = -1;  // the private folder inside it
    int m_slot = -1;               // the signal handler's record of this set
    std::string m_folderPath;
    std::string m_partialName;
    std::string m_partialFolder;
    std::vector<std::string> m_finalPaths;
    std::vector<std::string> m_extraPaths;
    struct Id {
        std::uint64_t device = 0;
        std::uint64_t id = 0;
        std::uint64_t stamp = 0;
    };
    std::vector<Id> m_identities;     // of each temporary, as created
    std::vector<std::intptr_t> m_holds;  // the first temporaries, held open (see commit::holdFile)
};

// Writes `contents` to `path` through an AtomicFileSet of one file (one
// rename: with Replace::Existing `path` names the old or the new file at
// every moment).
bool writeFileAtomically(const std::string& path, std::string_view contents, unsigned mode,
                         AtomicFileSet::Replace replace, std::error_code& error);

using commit::LockHolder;

// One writer per set name: an exclusive lock on file 0's name in its
// folder (the lock file ".farrowdeck-lock-<hash of the name>"), taken
// before the check for existing files and held until the commit ended.
// Another process (or another lock in this one) on the same name fails.
class SetNameLock {
public:
    SetNameLock() = default;
    ~SetNameLock();
    SetNameLock(const SetNameLock&) = delete;
    SetNameLock& operator=(const SetNameLock&) = delete;

    // Locks the name of `file0Path`. False with resource_unavailable_try_again
    // when another holds it (`holder` then its process id, or 0 unknown;
    // `who` says more: whose the lock file is).
    bool acquire(const std::string& file0Path, std::error_code& error, long* holder = nullptr,
                 LockHolder* who = nullptr);
    void release();
    bool held() const { return m_held; }
    const std::string& lockPath() const { return m_lockPath; }

private:
    bool take(const std::string& file0Path, std::error_code& error, LockHolder& holder);

    std::intptr_t m_folder = -1;
    std::intptr_t m_handle = -1;
    std::string m_name;
    std::string m_lockPath;
    bool m_held = false;
};

// The lock file's name for the set whose file 0 is named `file0Name`.
std::string lockFileName(const std::string& file0Name);

// removeTemporariesOnSignals() and ignoreFileSizeSignal(), which programs
// call at start, are the system's side of this and live with the commit's
// primitives (platform/CommitPrimitives.h, included above).

// ---- What lies in private folders ---------------------------------------------

struct PartialFolder {
    enum class Kind {
        Temporaries,  // files of a set being written: no complete set in it
        Commit,       // a commit's plan: a complete new set, maybe an old set aside
        Unreadable,   // another user's, or a plan that cannot be read
    };
    // Where the commit stands, for Kind::Commit.
    enum class Stage {
        NotStarted,  // the new set waits in the folder; the old set (if any) is in place
        Midway,      // some files moved: neither set is whole under the final names
        NewInPlace,  // the new set is whole in place; old files wait to be removed
    };
    std::string path;   // the private folder
    long pid = 0;       // its owner's process id (0 when the name does not say)
    bool ownerAlive = false;
    Kind kind = Kind::Temporaries;
    Stage stage = Stage::NotStarted;
    bool replacing = false;                 // the commit replaces an old set
    std::vector<std::string> finalPaths;    // the new set's names (file 0 first), then the other old names
    std::vector<std::string> oldAside;      // old files now inside the private folder (final paths)
    std::string file0Path() const { return finalPaths.empty() ? std::string() : finalPaths.front(); }
};

// Every private folder in `folder`, as full paths ("dir/name", one
// separator). Folders whose owner lives are listed with ownerAlive set.
std::vector<PartialFolder> partialFolders(const std::string& folder);

// The private folders in `folder` that hold no complete set and whose
// owner is gone: what may simply be removed.
std::vector<std::string> partialLeftovers(const std::string& folder);

// Removes `partial` when its owner is gone and it is empty (a pack killed
// between its last two steps); true when it did.
bool removeEmptyPartialFolder(const PartialFolder& partial);

// Removes `partial` with what it holds when it is provably what a dead run
// of ours left before its commit (Kind::Temporaries): its name is a
// private folder's with the owner's process id, that process is gone and
// nobody holds the folder (it is held, by this call, while it removes),
// the folder is the current user's and private, and it holds only regular
// files of the user's under the names a run gives them ("0", "1", ...,
// the signer's "signed", the plan's draft). Nothing is removed otherwise;
// no link is followed. `bytes` receives what the files took.
bool removeDeadTemporaries(const PartialFolder& partial, std::int64_t& bytes);

// Removes the lock files of set names in `folder` that nobody holds and
// that are the current user's (a killed pack's); how many went.
int removeStaleLocks(const std::string& folder);

// A sentence on what `partial` holds, for a note to the user.
std::string describePartialFolder(const PartialFolder& partial);

// Ends an interrupted commit whose owner is gone (Kind::Commit): Restore
// puts the old set back under its names (or, without one, leaves the names
// as they were before) and drops the new set; Finish completes the new
// set and removes the old files. The caller holds the set's name lock.
// Either is safe to repeat after a failure or another kill. On a failure
// `problem` says what stands where.
enum class Recovery { Restore, Finish };
bool recoverPartialFolder(const PartialFolder& partial, Recovery how, std::string& problem);


}  // namespace farrowdeck::platform
