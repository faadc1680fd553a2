// The POSIX side of the commit protocol's primitives (see
// platform/CommitPrimitives.h), and the termination handler that takes a
// set's temporaries away.

#include "platform/CommitPrimitives.h"
#include "platform/posix/SysCalls.h"
#include "platform/posix/TerminatingSignals.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace farrowdeck::platform::commit {
namespace {

std::error_code lastError()
{
    return {errno, std::system_category()};
}

int fdOf(Folder folder)
{
    return static_cast<int>(folder);
}

// What a signal handler needs to take a set's temporaries away without
// allocating: the folders as descriptors, and how many temporaries there
// are (they are named "0", "1", ... inside the private folder).
struct Slot {
    // Set last when a slot is filled, so the handler does not meet a half-written name or
    // descriptor.
    volatile std::sig_atomic_t active = 0;
    volatile std::sig_atomic_t count = 0;
    int folderFd = -1;
    int partialFd = -1;
    char partialName[96] = {};
};

// A held set-name lock: its file goes with the process.
struct LockSlot {
    volatile std::sig_atomic_t active = 0;
    int folderFd = -1;
    char name[64] = {};
};

constexpr int SlotCount = 8;
Slot g_slots[SlotCount];
LockSlot g_lockSlots[SlotCount];

// Writes `value` in decimal into `out` (at least 21 bytes); async-signal-safe.
void decimal(long value, char* out)
{
    char reversed[24];
    int n = 0;
    // The body runs at least once, so 0 gives "0"; 305 is collected as 503 and turned round below.
    do {
        reversed[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int i = 0; i < n; ++i)
        out[i] = reversed[n - 1 - i];
    out[n] = '\0';
}

extern "C" void onTerminatingSignal(int signal)
{
    for (Slot& slot : g_slots) {
        if (!slot.active)
            continue;
        char name[24];
        for (long i = 0; i < slot.count; ++i) {
            decimal(i, name);
            ::unlinkat(slot.partialFd, name, 0);
        }
        ::unlinkat(slot.folderFd, slot.partialName, AT_REMOVEDIR);
    }
    // Locks go after the temporaries: once a lock's name is gone, another process can create and
    // lock a new file under it, and by then this set's leftovers are already removed.
    for (LockSlot& slot : g_lockSlots) {
        if (slot.active)
            ::unlinkat(slot.folderFd, slot.name, 0);
    }
    // The handler was installed with SA_RESETHAND: this ends the process
    // the way the signal would have.
    ::raise(signal);
}

}  // namespace

Folder openFolder(const std::string& path, std::error_code& error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        error = lastError();
    return fd < 0 ? NoFolder : fd;
}

// O_NOFOLLOW makes a symbolic link under this name an error, so the folder opened is one that lies
// in the parent itself.
Folder openChildFolder(Folder parent, const std::string& name, std::error_code& error)
{
    const int fd = ::openat(fdOf(parent), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        error = lastError();
    return fd < 0 ? NoFolder : fd;
}

void closeFolder(Folder folder)
{
    if (folder != NoFolder)
        ::close(fdOf(folder));
}

// A name that already exists is a failure too (EEXIST); trying another one is left to the caller.
bool makePrivateFolder(Folder parent, const std::string& name, std::error_code& error)
{
    if (::mkdirat(fdOf(parent), name.c_str(), 0700) == 0)
        return true;
    error = lastError();
    return false;
}

bool removeEmptyFolder(Folder parent, const std::string& name, std::error_code& error)
{
    if (::unlinkat(fdOf(parent), name.c_str(), AT_REMOVEDIR) == 0)
        return true;
    error = lastError();
    return false;
}

// O_EXCL fails on an existing entry, even a dangling symbolic link, so a file already there is not
// opened or changed.
File createExclusive(Folder folder, const std::string& name, unsigned mode, std::error_code& error)
{
    const int fd =
        ::openat(fdOf(folder), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        error = lastError();
        return File();
    }
    return File::adopt(fd);
}

File openFileForReading(Folder folder, const std::string& name, std::error_code& error)
{
    // Without O_NONBLOCK, opening a FIFO would wait for a writer. The kind is then checked on the
    // open descriptor rather than the name, so an exchange of the name in between cannot matter.
    const int fd = ::openat(fdOf(folder), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = lastError();
        return File();
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = std::make_error_code(std::errc::invalid_argument);
        ::close(fd);
        return File();
    }
    return File::adopt(fd);
}

bool renameNoReplace(Folder from, const std::string& fromName, Folder to, const std::string& toName,
                     std::error_code& error)
{
    if (sys::renameNoReplace(fdOf(from), fromName.c_str(), fdOf(to), toName.c_str()) == 0)
        return true;
    error = lastError();
    return false;
}

bool renameReplace(Folder from, const std::string& fromName, Folder to, const std::string& toName,
                   std::error_code& error)
{
    if (::renameat(fdOf(from), fromName.c_str(), fdOf(to), toName.c_str()) == 0)
        return true;
    error = lastError();
    return false;
}

namespace {

// The birth time where the file system keeps one.
bool statIdentity(int fd, const char* name, int flags, Identity& identity, mode_t& mode)
{
    struct statx info {};
    if (::statx(fd, name, flags, STATX_TYPE | STATX_INO | STATX_BTIME, &info) != 0)
        return false;
    // Major number in the upper half, minor in the lower: device 8:1 becomes 34359738369.
    identity.device = (static_cast<std::uint64_t>(info.stx_dev_major) << 32) | info.stx_dev_minor;
    identity.id = info.stx_ino;
    // Nanoseconds plus one, which leaves 0 to mean that no birth time is kept: 2 seconds and 5
    // nanoseconds give 2000000006.
    identity.stamp = (info.stx_mask & STATX_BTIME) != 0
                         ? static_cast<std::uint64_t>(info.stx_btime.tv_sec) * 1000000000u + info.stx_btime.tv_nsec + 1
                         : 0;
    mode = info.stx_mode;
    return true;
}

}  // namespace

// Missing is returned for a failed look as well as for an absent name; only the former sets error,
// so the caller clears it beforehand and checks it afterwards. A symbolic link is not followed and
// counts as a file.
EntryKind entryAt(Folder folder, const std::string& name, Identity& identity, std::error_code& error)
{
    mode_t mode = 0;
    if (!statIdentity(fdOf(folder), name.c_str(), AT_SYMLINK_NOFOLLOW, identity, mode)) {
        if (errno != ENOENT && errno != ENOTDIR)
            error = lastError();
        return EntryKind::Missing;
    }
    if (S_ISDIR(mode))
        return EntryKind::Folder;
    return S_ISREG(mode) || S_ISLNK(mode) ? EntryKind::File : EntryKind::Other;
}

// The empty name with AT_EMPTY_PATH asks about the descriptor itself. The result is built as in
// entryAt, so comparing the two shows whether a name still belongs to this open file.
bool identityOf(const File& file, Identity& identity, std::error_code& error)
{
    mode_t mode = 0;
    if (!statIdentity(file.nativeHandle(), "", AT_EMPTY_PATH, identity, mode)) {
        error = lastError();
        return false;
    }
    return true;
}

// The duplicate descriptor keeps the file's inode in use after the File is closed or its name
// removed, so the inode number cannot pass to a new file until releaseHold. A failure gives NoHold
// without a reason.
Hold holdFile(const File& file)
{
    const int fd = ::fcntl(file.nativeHandle(), F_DUPFD_CLOEXEC, 0);
    return fd < 0 ? NoHold : fd;
}

void releaseHold(Hold hold)
{
    if (hold != NoHold)
        ::close(static_cast<int>(hold));
}

bool removeEntry(Folder folder, const std::string& name, std::error_code& error)
{
    if (::unlinkat(fdOf(folder), name.c_str(), 0) == 0)
        return true;
    error = lastError();
    return false;
}

// An empty list can mean an empty folder or one that could not be read. The order is whatever
// readdir gives.
std::vector<std::string> listFolder(Folder folder)
{
    std::vector<std::string> names;
    // A descriptor of its own: the listing's position is not shared.
    const int fd = ::openat(fdOf(folder), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return names;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

long processId()
{
    return static_cast<long>(::getpid());
}

bool processAlive(long pid)
{
    // To kill, 0 and negative numbers mean process groups or all processes, not one process.
    if (pid <= 0)
        return false;
    // Signal 0 sends nothing and only checks; EPERM means that the process exists but belongs to
    // another user.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool holdFolder(Folder folder)
{
    // flock's lock belongs to the open folder, and so to the process that
    // has it open: the kernel lets it go when the process ends, killed too.
    return ::flock(fdOf(folder), LOCK_EX | LOCK_NB) == 0;
}

// Tries for a shared lock through a descriptor of its own, so a folder held by this same process
// is reported as held too. Shared, so that two processes looking at once do not take each other
// for the holder; closing the descriptor drops the lock.
bool folderHeld(Folder parent, const std::string& name)
{
    const int fd = ::openat(fdOf(parent), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

bool isOwnPrivateFolder(Folder folder)
{
    struct stat info {};
    return ::fstat(fdOf(folder), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 077) == 0;
}

bool isOwnRegularFile(Folder folder, const std::string& name, std::int64_t& size)
{
    struct stat info {};
    if (::fstatat(fdOf(folder), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != ::geteuid())
        return false;
    size = static_cast<std::int64_t>(info.st_size);
    return true;
}

namespace {

// The holder's process id as the lock file gives it: digits that a line
// end closes (a holder caught writing it gives none), else 0.
long writtenProcessId(int fd)
{
    char text[24] = {};
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    if (got <= 0)
        return 0;
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    return end != text && (*end == '\n' || *end == '\r') && pid > 0 ? pid : 0;
}

// The user `uid` by name where the system can tell it, else by number.
std::string userName(uid_t uid)
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
    struct passwd entry {};
    struct passwd* found = nullptr;
    while (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (found != nullptr && found->pw_name != nullptr && found->pw_name[0] != '\0')
        return found->pw_name;
    return "user " + std::to_string(static_cast<unsigned long>(uid));
}

// How long a loser looks again for the id of a holder that has just
// locked: polls of 2 ms.
constexpr int HolderPolls = 250;

}  // namespace

bool lockName(Folder folder, const std::string& name, LockHandle* handle, LockHolder* holder, std::error_code& error)
{
    *handle = NoLock;
    if (holder != nullptr)
        *holder = LockHolder{};
    int renamed = 0;
    for (int poll = 0;; ++poll) {
        int fd = ::openat(fdOf(folder), name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        // Another user's lock file (left by a killed pack) is locked all the
        // same through a descriptor for reading.
        if (fd < 0 && errno == EACCES) {
            fd = ::openat(fdOf(folder), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0)
                errno = EACCES;  // the folder's refusal, not the missing file's
        }
        if (fd < 0) {
            error = lastError();
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int why = errno;
            if (why == EWOULDBLOCK) {
                struct stat info {};
                const bool others = ::fstat(fd, &info) == 0 && info.st_uid != ::geteuid();
                const long pid = writtenProcessId(fd);
                ::close(fd);
                // The holder writes its id right after it locked: a loser
                // that came in between waits for it (another user's file
                // may never name one, and is told by its owner instead).
                if (pid == 0 && !others && poll < HolderPolls) {
                    const struct timespec pause {0, 2 * 1000 * 1000};
                    ::nanosleep(&pause, nullptr);
                    continue;
                }
                if (holder != nullptr) {
                    holder->pid = pid;
                    holder->othersFile = others;
                    if (others)
                        holder->owner = userName(info.st_uid);
                }
                error = std::make_error_code(std::errc::resource_unavailable_try_again);
                return false;
            }
            ::close(fd);
            if (why == ENOLCK || why == EOPNOTSUPP || why == ENOSYS || why == EINVAL)
                return true;  // no locks on this file system
            error = std::error_code(why, std::system_category());
            return false;
        }
        // The holder before may have removed the name between our open and
        // our lock: the lock counts only on the file that has the name now.
        struct stat opened {};
        struct stat named {};
        if (::fstat(fd, &opened) == 0 &&
            ::fstatat(fdOf(folder), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
            char text[24];
            const int length = std::snprintf(text, sizeof text, "%ld\n", static_cast<long>(::getpid()));
            // Written over what a killed holder left, then cut to its length:
            // the file never reads as empty once it named someone.
            if (::pwrite(fd, text, static_cast<size_t>(length), 0) == length)
                (void)!::ftruncate(fd, length);
            *handle = fd;
            return true;
        }
        ::close(fd);
        if (++renamed == 20)
            break;
    }
    error = std::make_error_code(std::errc::resource_unavailable_try_again);
    return false;
}

void unlockName(Folder folder, const std::string& name, LockHandle handle)
{
    // Lets a caller pass on what lockName gave it where there are no locks.
    if (handle == NoLock)
        return;
    const int fd = static_cast<int>(handle);
    struct stat opened {};
    struct stat named {};
    // Removed while still locked, and only when the name is still this
    // file: a waiting process then finds the name gone and starts again.
    if (::fstat(fd, &opened) == 0 && ::fstatat(fdOf(folder), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
        ::unlinkat(fdOf(folder), name.c_str(), 0);
    ::close(fd);
}

bool removeStaleLock(Folder folder, const std::string& name)
{
    const int fd = ::openat(fdOf(folder), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat opened {};
    struct stat named {};
    const bool removed = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() &&
                         ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                         ::fstatat(fdOf(folder), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino &&
                         ::unlinkat(fdOf(folder), name.c_str(), 0) == 0;
    ::close(fd);
    return removed;
}

// Blocked signals stay pending until the destructor puts the old mask back, so an inner object of
// this kind does not unblock them for an outer one.
DeferTerminationSignals::DeferTerminationSignals()
{
    static_assert(sizeof(sigset_t) <= sizeof m_saved);
    sigset_t set;
    sigemptyset(&set);
    for (int signal : sys::TerminatingSignals)
        sigaddset(&set, signal);
    ::pthread_sigmask(SIG_BLOCK, &set, reinterpret_cast<sigset_t*>(m_saved));
}

DeferTerminationSignals::~DeferTerminationSignals()
{
    ::pthread_sigmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(m_saved), nullptr);
}

// The result goes to setTemporaryCount and unwatchTemporaries, which ignore the -1 given for a
// name over 95 characters or a full table. Both folders have to stay open while watched, since the
// handler uses their descriptors.
int watchTemporaries(Folder parent, Folder partial, const std::string& partialName)
{
    if (partialName.size() >= sizeof Slot::partialName)
        return -1;
    for (int i = 0; i < SlotCount; ++i) {
        Slot& slot = g_slots[i];
        if (slot.active)
            continue;
        slot.count = 0;
        slot.folderFd = fdOf(parent);
        slot.partialFd = fdOf(partial);
        std::memcpy(slot.partialName, partialName.c_str(), partialName.size() + 1);
        slot.active = 1;
        return i;
    }
    return -1;
}

// The handler removes the names 0 to count - 1. Raising the count before a file is created covers
// it from the start; a name not there yet does no harm.
void setTemporaryCount(int slot, int count)
{
    if (slot >= 0 && slot < SlotCount)
        g_slots[slot].count = count;
}

void unwatchTemporaries(int slot)
{
    if (slot >= 0 && slot < SlotCount)
        g_slots[slot].active = 0;
}

void watchLock(Folder folder, const std::string& name, bool active)
{
    for (LockSlot& slot : g_lockSlots) {
        if (active && !slot.active && name.size() < sizeof slot.name) {
            slot.folderFd = fdOf(folder);
            std::memcpy(slot.name, name.c_str(), name.size() + 1);
            slot.active = 1;
            return;
        }
        if (!active && slot.active && slot.folderFd == fdOf(folder) && name == slot.name) {
            slot.active = 0;
            return;
        }
    }
}

#ifdef FARROWDECK_TEST_SEAMS
std::string environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

void stopForTest()
{
    ::raise(SIGSTOP);
}
#endif

}  // namespace farrowdeck::platform::commit

namespace farrowdeck::platform {

// The handler looks at the slots when the signal comes, so this may be called before anything is
// watched.
void removeTemporariesOnSignals()
{
    for (int signal : sys::TerminatingSignals) {
        struct sigaction current {};
        ::sigaction(signal, nullptr, &current);
        // An ignored signal (nohup) stays ignored; a program's own handler
        // stays its own.
        if (current.sa_handler != SIG_DFL)
            continue;
        struct sigaction action {};
        action.sa_handler = commit::onTerminatingSignal;
        action.sa_flags = SA_RESETHAND;
        // Another terminating signal may interrupt the handler; its own run removes the same
        // names, and those already gone are passed over.
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

// Keeps a write past the file size limit an ordinary error (EFBIG) that the writing code can
// report and clean up after.
void ignoreFileSizeSignal()
{
    ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace farrowdeck::platform
