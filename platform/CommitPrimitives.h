#pragma once
// The few operations on folders and names that the set's commit protocol
// (docs/commit-protocol.md) is built from. The protocol itself, its order of
// steps, its undo and its recovery, is written once, in the portable
// commit/AtomicFileSet.cpp, above this folder; each system implements only
// these (posix/CommitPrimitives.cpp, win32/CommitPrimitives.cpp), since they
// are where the protocol meets the system. What each must promise is
// written beside it and, at more length, in the document.
//
// Every failure comes back as a std::error_code that compares equal to
// std::errc::file_exists when a name is taken, to
// std::errc::no_such_file_or_directory when a name is free, and to
// std::errc::resource_unavailable_try_again when a lock is held elsewhere;
// nothing here throws.

#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "platform/File.h"

namespace farrowdeck::platform::commit {

// An open folder: a descriptor on POSIX, a directory HANDLE on Windows.
// Names given with it are single entries of that folder (no separator).
using Folder = std::intptr_t;
inline constexpr Folder NoFolder = -1;

// What makes a file itself: two names with equal identities are one file.
// A rename keeps a file's identity. The device and the file id are never
// shared by two files that exist at once, but a file id may be given again
// once its file is gone: `stamp` (the birth time in nanoseconds plus one,
// or 0 where the system does not tell) tells such a later file apart, and
// holdFile() keeps the id from being given again at all.
struct Identity {
    std::uint64_t device = 0;
    std::uint64_t id = 0;
    std::uint64_t stamp = 0;
    // Equal device and id, and equal stamps where both are known.
    bool operator==(const Identity& other) const
    {
        return device == other.device && id == other.id &&
               (stamp == 0 || other.stamp == 0 || stamp == other.stamp);
    }
};

enum class EntryKind { Missing, File, Folder, Other };

// Opens the folder at `path` (a link to a folder is followed: it is the
// user's own choice of output folder).
Folder openFolder(const std::string& path, std::error_code& error);
// Opens the folder `name` in `parent`; never follows a link found there.
Folder openChildFolder(Folder parent, const std::string& name, std::error_code& error);
void closeFolder(Folder folder);

// Makes the folder `name` in `parent` that only the current user may enter;
// fails with file_exists when anything has that name.
bool makePrivateFolder(Folder parent, const std::string& name, std::error_code& error);
// Removes the empty folder `name` in `parent`.
bool removeEmptyFolder(Folder parent, const std::string& name, std::error_code& error);

// Creates the file `name` in `folder` for reading and writing, with `mode`
// less the umask (POSIX); fails with file_exists when anything, a link
// included, has that name.
File createExclusive(Folder folder, const std::string& name, unsigned mode, std::error_code& error);
// Opens the regular file `name` in `folder` for reading, never following a
// link and never blocking on a FIFO.
File openFileForReading(Folder folder, const std::string& name, std::error_code& error);

// Gives the entry `fromName` of `from` the name `toName` in `to` in one
// step, failing with file_exists when `toName` is taken (a dangling link
// too): never replaces anything. Both folders are on one volume.
bool renameNoReplace(Folder from, const std::string& fromName, Folder to, const std::string& toName,
                     std::error_code& error);
// The same, replacing a file (or link) at `toName` in one step: at every
// moment `toName` names either the old file or the new one.
bool renameReplace(Folder from, const std::string& fromName, Folder to, const std::string& toName,
                   std::error_code& error);

// What has the name `name` in `folder`, looked at without following a link;
// `identity` is filled for anything that exists. Missing is no error.
EntryKind entryAt(Folder folder, const std::string& name, Identity& identity, std::error_code& error);
// The identity of an open file.
bool identityOf(const File& file, Identity& identity, std::error_code& error);
// Keeps `file` (not its name) alive while the handle lives, so that no other
// file can take its identity: a file the commit put in place and someone
// replaced is then never taken for ours. Must not keep the file from being
// renamed or removed. NoHold when it cannot.
using Hold = std::intptr_t;
inline constexpr Hold NoHold = -1;
Hold holdFile(const File& file);
void releaseHold(Hold hold);
// Removes the entry `name` (a file or a link, never a folder) of `folder`.
bool removeEntry(Folder folder, const std::string& name, std::error_code& error);
// The names in `folder`, but "." and "..".
std::vector<std::string> listFolder(Folder folder);

// ---- Who owns a private folder --------------------------------------------

// The running process's id.
long processId();
// Whether a process with id `pid` lives (one of another user counts).
bool processAlive(long pid);
// Marks `folder` as held by this process for as long as it lives: the mark
// goes with the process, also when it is killed. False where the system
// cannot (then only the process id in the folder's name tells).
bool holdFolder(Folder folder);
// Whether a living process holds the folder `name` of `parent`; false when
// nobody does or it cannot be told.
bool folderHeld(Folder parent, const std::string& name);

// Whether `folder` is a folder of the current user's that nobody else may
// enter (as makePrivateFolder makes them). False where it cannot be told.
bool isOwnPrivateFolder(Folder folder);
// Whether `name` in `folder` is a regular file of the current user's (a
// link is not, nor is what it leads to); `size` then its length.
bool isOwnRegularFile(Folder folder, const std::string& name, std::int64_t& size);

// ---- The set name's lock ----------------------------------------------------

// An exclusive lock on the name `name` in `folder` (a lock file of that
// name, created when missing), held until unlockName() or the end of the
// process, killed or not. Fails with resource_unavailable_try_again when
// another process holds it; `holder` (may be null) then says who. Locks of
// one process do not nest: the same process taking the same name twice
// fails the same way.
// Where the file system has no locks at all, returns true with `*handle`
// left NoLock: the protocol's other guards still hold.
using LockHandle = std::intptr_t;
inline constexpr LockHandle NoLock = -1;
// Who holds a lock that could not be taken. The process id is what the
// lock file says; the holder writes it right after locking, and a loser
// that finds none yet looks again for a moment.
struct LockHolder {
    long pid = 0;              // 0 when the file names none
    bool othersFile = false;   // the lock file belongs to another user
    std::string owner;         // then that user's name (or number)
};
bool lockName(Folder folder, const std::string& name, LockHandle* handle, LockHolder* holder,
              std::error_code& error);
// Removes the lock file and lets the lock go.
void unlockName(Folder folder, const std::string& name, LockHandle handle);
// Removes the lock file `name` that nobody holds, when it is a regular file
// of the current user's: locked for the moment of its removal, as
// unlockName removes it, so a pack that opened it meanwhile starts again.
bool removeStaleLock(Folder folder, const std::string& name);

// ---- Signals and test stops ---------------------------------------------------

// Keeps the signals that end a program by request (Ctrl-C and the like)
// waiting while an object lives, so that a commit's steps run to the end
// of the commit or its undo. Nothing on systems without such signals.
class DeferTerminationSignals {
public:
    DeferTerminationSignals();
    ~DeferTerminationSignals();
    DeferTerminationSignals(const DeferTerminationSignals&) = delete;
    DeferTerminationSignals& operator=(const DeferTerminationSignals&) = delete;

private:
    unsigned char m_saved[256];
};

// What the termination handler (removeTemporariesOnSignals) takes away if a
// signal ends the process while a set is being written: new files "0" to
// "count - 1" in the private folder, the folder itself, and the lock file.
// A slot is -1 when none was free.
int watchTemporaries(Folder parent, Folder partial, const std::string& partialName);
void setTemporaryCount(int slot, int count);
void unwatchTemporaries(int slot);
void watchLock(Folder folder, const std::string& name, bool active);

#ifdef FARROWDECK_TEST_SEAMS
// The test hook's side (CommitHooks.h): the value of the environment
// variable `name`, empty when it is not set, and a stop of the process
// where it is (a test then kills or continues it).
std::string environmentValue(const char* name);
void stopForTest();
#endif

}  // namespace farrowdeck::platform::commit

namespace farrowdeck::platform {

// Makes SIGINT, SIGTERM, SIGHUP and SIGQUIT remove the temporaries of every
// set still being written (and its name's lock file), then end the process
// as the signal would have. For programs that do not handle these signals
// themselves.
void removeTemporariesOnSignals();

// Makes writing past the file-size limit an ordinary write error (EFBIG)
// instead of a signal that ends the process.
void ignoreFileSizeSignal();

}  // namespace farrowdeck::platform
