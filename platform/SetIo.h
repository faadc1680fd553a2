#pragma once
// The set reader's only way to the system: files, paths and error texts.
// Two sides implement it, posix/SetIo.cpp (the command line and the Linux
// stub) and win32/SetIo.cpp (the Windows stub), so that the reader's rules
// (what is missing or damaged, which names are safe, when a file may be
// replaced) are written once and both stubs follow them.
//
// Paths are byte strings: UTF-8 on Windows (the Win32 side turns them into
// wide-character paths that may be longer than MAX_PATH), as given on POSIX.
// Like the reader, both sides use C headers only and never throw.

#include <signal.h>
#include <stddef.h>
#include <stdint.h>

namespace farrowdeck::io {

// Bytes for any path the reader builds; the same on both systems (Windows'
// own MAX_PATH is far shorter than the long paths it accepts).
inline constexpr size_t PathCapacity = 4096;

// The system this program was built for: the one fact from which the
// layers above tell its names and paths apart, so that they need no test
// of the compiler's own.
enum class System { Posix, Windows };
#ifdef _WIN32
inline constexpr System ThisSystem = System::Windows;
#else
inline constexpr System ThisSystem = System::Posix;
#endif

// The longest file name, in bytes, for buffers that show names: 255 bytes
// on Linux, 255 UTF-16 units (up to 3 UTF-8 bytes each) on Windows.
inline constexpr size_t NameMax = ThisSystem == System::Windows ? 3 * 255 : 255;

using File = intptr_t;

// The private folders in which a pack writes a set and commits it, and the
// plan of a commit inside one (commit/AtomicFileSet.h and
// docs/commit-protocol.md); the stubs look for them too.
inline constexpr char PartialFolderPrefix[] = ".farrowdeck-partial-";
inline constexpr char CommitPlanName[] = "plan";

// A flag that a signal handler may read while the program sets it.
using SignalFlag = volatile sig_atomic_t;
inline constexpr File NoFile = -1;

// What the system says about one file. `device` and `id` identify it: two
// names with the same pair are the same file.
struct Entry {
    bool regular = false;
    bool folder = false;
    int64_t length = 0;
    uint64_t device = 0;
    uint64_t id = 0;
};

// The error of the last failed call (errno, or GetLastError). 0 after a
// read that met the end of the file.
int lastError();
void setLastError(int code);
// The system's text for `code`, in UTF-8, without a trailing period.
const char* describe(int code, char* out, size_t capacity);
// Whether `code` means "no such file" (a missing folder on the way too).
bool isMissing(int code);
// Whether `code` means the output is full (disk, quota, file size limit).
bool isOutputFull(int code);

// Opens an existing file for reading; never blocks on a FIFO.
File openRead(const char* path);
// Opens a file of a set (a part, the checksum file) for reading as
// openRead does, but never through a link: a set comes from someone else,
// and a link among its files could lead to any file of ours. NoFile when a
// link (on Windows a reparse point that stands for another name) is at
// `path`, with a lastError() that isLink() knows. On success `entry` tells
// what was opened; the caller refuses what is not a regular file.
File openSetFile(const char* path, Entry* entry);
bool isLink(int code);
void closeFile(File file);
bool statFile(File file, Entry* entry);
// Looks at `path` without following a link found there. False with
// lastError() when it cannot (isMissing() when nothing is there).
bool statPath(const char* path, Entry* entry);
// Reads exactly `count` bytes at `offset`; false with lastError() 0 when
// the file ended first.
bool readAt(File file, void* buffer, size_t count, int64_t offset);

// Creates `path` for writing, failing when anything (a link included) is
// already there.
File createNew(const char* path);
bool writeAll(File file, const void* bytes, size_t count);

// Closes a file that was written, reporting a failure to flush it.
bool closeWritten(File file);

// ---- The output folder ----------------------------------------------------
//
// A rebuild holds its output folder open from its first look to the move
// into place: its temporary file is made, checked, moved and removed
// relative to that handle, so that a folder moved or replaced meanwhile
// cannot send any of it elsewhere. The calls below take the folder's handle
// and a full path in it; POSIX works through the handle and the path's last
// name, Windows (whose kernel32 has no calls relative to a folder) through
// the path, checked against the handle, which shares no removal of the
// folder for as long as it is open.

// Opens the folder at `path` (a link to one is followed: the user names
// the folder). NoFile with lastError(); isNotFolder() when something else
// is there.
File openFolder(const char* path);
bool isNotFolder(int code);
// Whether other users could replace a file in `folder` behind its writer:
// on POSIX, a folder without the sticky bit (which keeps each file to its
// owner) that everyone may write in, or its owner when that is another
// user, or the members of a group other than the user's own. Never on
// Windows, where the writer's open handle shares no removal or renaming
// of its file.
bool othersMayReplace(File folder);
// Whether `path` still leads to `folder` (it was not moved or removed).
bool folderIsAt(File folder, const char* path);
// Looks at `path` in `folder` without following a link found there.
bool statIn(File folder, const char* path, Entry* entry);

// A rebuild's temporary file `path` in `folder`, made as createNew makes a
// file, readable by its owner alone until placeTemporary, and marked as its
// writer's for as long as the writer has it open: locked on POSIX, hidden
// on Windows (where a leading dot hides nothing, and the open handle itself
// shares no writing). openLeftover() tells such a file that a killed
// rebuild left from one that a rebuild is writing.
File createTemporary(File folder, const char* path);
enum class Placed { Done, Exists, Swapped, Failed };
// Moves the temporary `file`, written completely, from `from` to `to` in
// `folder`, with the mode a new file takes (0666 less the umask) and the
// mark taken off, and closes it. Swapped: `from` no longer names `file`
// (another program put something in its place); nothing was moved or
// removed. Exists: `replace` is false and something is at `to`. Failed:
// lastError() says why (a write that failed when the file was flushed
// included); nothing was moved.
Placed placeTemporary(File folder, File file, const char* from, const char* to, bool replace);
// Removes `path` in `folder`.
bool removeIn(File folder, const char* path);
// Opens `path` in `folder` for reading when it is a regular file that no
// program has open to write it (on POSIX: the user's own, and nobody holds
// the lock createTemporary takes; on Windows: no other handle is open on it but to
// read it and share its removal, and this one keeps any program from
// writing it meanwhile). NoFile otherwise.
File openLeftover(File folder, const char* path);
// Removes the leftover that openLeftover opened, when `path` still names
// that very file, and closes it. False when it was not removed.
bool removeLeftover(File folder, File file, const char* path);
bool isExisting(int code);

enum class Copy { Done, Unsupported, Failed };
// Moves `*count` bytes from `in` at `*offset` to the end of `out` inside the
// system, advancing both. Unsupported: the caller copies through memory from
// `*offset` on (nothing of the rest was moved). Failed: lastError() says why
// (0 when the input ended early).
Copy copyRange(File in, int64_t* offset, File out, size_t* count);

// Whether a file name of `length` bytes can be created at all; when not,
// lastError() says the name is too long.
bool nameFits(const char* name, size_t length);
// Calls `visit` with the name (UTF-8 on Windows) of each entry of `folder`
// but "." and "..", until it returns false. False with lastError() when
// the folder cannot be read.
bool listFolder(const char* folder, bool (*visit)(void* context, const char* name), void* context);
// A number that differs between runs, for temporary names.
uint32_t uniqueTag();

// ---- A missing output folder ------------------------------------------------
//
// A reader given a folder that is not there makes it, and the folders
// missing above it, before it asks for anything, and removes again what it
// made when the run ends without a file in it. Everything deeper than the
// first folder made is new too, so one mark tells what is ours.
struct MadeFolders {
    char path[PathCapacity];  // the folder asked for, without trailing separators
    size_t length = 0;
    // Where the shallowest folder made ends in the path the system was
    // given (on Windows the full wide-character one); 0: none was made.
    size_t made = 0;
};
// Makes `path` and the missing folders above it, as mkdir -p does: with the
// user's umask, but never writable by every user. False with lastError()
// when it cannot, or when something that is no folder has that name (what
// this call made is then removed again).
bool makeFolders(const char* path, MadeFolders* made);
// Removes the folders `made` notes, the deepest first, as long as they are
// empty; afterwards it notes none. No memory is taken: safe in a signal
// handler on POSIX.
void removeMadeFolders(MadeFolders* made);

// ---- Threads, so that reading, hashing and writing overlap -------------

using Thread = uintptr_t;
// Runs `main(argument)` on a new thread with `stackSize` bytes of stack.
// Signals stay with the calling thread. False when no thread can be had.
bool startThread(void* (*main)(void*), void* argument, size_t stackSize, Thread* thread);
void joinThread(Thread thread);
// Sleeps while `*word` (changed only atomically) equals `seen`; may return
// early. wakeAll wakes every thread sleeping on `word`.
void waitWhile(uint32_t* word, uint32_t seen);
void wakeAll(uint32_t* word);

// How threads that share a state meet: every change of the state bumps the
// epoch and wakes all who wait. A waiter reads the epoch before it looks at
// the state, so a change in between makes its sleep return at once.
class Changes {
public:
    uint32_t epoch() const { return __atomic_load_n(&m_epoch, __ATOMIC_ACQUIRE); }
    void wait(uint32_t seen) { waitWhile(&m_epoch, seen); }
    void notify()
    {
        __atomic_add_fetch(&m_epoch, 1, __ATOMIC_ACQ_REL);
        wakeAll(&m_epoch);
    }

private:
    uint32_t m_epoch = 0;
};

// ---- Paths and names ----------------------------------------------------

// Whether `c` separates folders in a path.
bool isSeparator(char c);
// The separator to put between a folder and a name.
inline constexpr char Separator = ThisSystem == System::Windows ? '\\' : '/';

// The stored name as this system will write it, as UTF-8: unchanged on
// POSIX; on Windows unchanged when it is valid UTF-8, else read in the
// system's ANSI code page. Returns the length, or -1 when it does not fit.
long nativeName(const char* raw, size_t length, char* out, size_t capacity);

}  // namespace farrowdeck::io
