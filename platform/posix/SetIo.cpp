// The set reader's system access on Linux: plain POSIX calls, plus the
// kernel's copy between files where it has one.

#include "support/PathSplit.h"
#include "platform/SetIo.h"
#include "platform/posix/SysCalls.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace farrowdeck::io {

int lastError()
{
    return errno;
}

void setLastError(int code)
{
    errno = code;
}

const char* describe(int code, char* out, size_t capacity)
{
    snprintf(out, capacity, "%s", strerror(code));
    return out;
}

bool isMissing(int code)
{
    return code == ENOENT || code == ENOTDIR;
}

bool isOutputFull(int code)
{
    return code == ENOSPC || code == EFBIG || code == EDQUOT;
}

bool isExisting(int code)
{
    return code == EEXIST;
}

File openRead(const char* path)
{
    return sys::openReadNoBlock(path);
}

bool isLink(int code)
{
    return code == ELOOP;
}

void closeFile(File file)
{
    if (file >= 0)
        close(static_cast<int>(file));
}

namespace {

void fill(const struct stat& status, Entry* entry)
{
    entry->regular = S_ISREG(status.st_mode);
    entry->folder = S_ISDIR(status.st_mode);
    entry->length = status.st_size;
    entry->device = status.st_dev;
    entry->id = status.st_ino;
}

}  // namespace

bool statFile(File file, Entry* entry)
{
    struct stat status;
    if (fstat(static_cast<int>(file), &status) != 0)
        return false;
    fill(status, entry);
    return true;
}

File openSetFile(const char* path, Entry* entry)
{
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // O_NOFOLLOW says ELOOP for a link; a path whose folders loop says
        // it too, and is no link of the set.
        struct stat status;
        if (errno == ELOOP && !(lstat(path, &status) == 0 && S_ISLNK(status.st_mode)))
            errno = EMLINK;
        return NoFile;
    }
    if (!statFile(fd, entry)) {
        const int error = errno;
        close(fd);
        errno = error;
        return NoFile;
    }
    return fd;
}

// Doesn't follow a symbolic link, so a link is neither regular nor a folder here.
bool statPath(const char* path, Entry* entry)
{
    struct stat status;
    if (lstat(path, &status) != 0)
        return false;
    fill(status, entry);
    return true;
}

// Either fills the whole count or fails. After a failure, errno 0 means that the file ended early,
// which sets it apart from a system error. The file's own position is not moved.
bool readAt(File file, void* buffer, size_t count, int64_t offset)
{
    auto* at = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        const ssize_t got = sys::preadRetrying(static_cast<int>(file), at, count, offset);
        if (got <= 0) {
            if (got == 0)
                errno = 0;  // the file ended early
            return false;
        }
        at += got;
        offset += got;
        count -= static_cast<size_t>(got);
    }
    return true;
}

File createNew(const char* path)
{
    return open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

bool writeAll(File file, const void* bytes, size_t count)
{
    auto* at = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        const ssize_t wrote = sys::writeRetrying(static_cast<int>(file), at, count);
        if (wrote < 0)
            return false;
        at += wrote;
        count -= static_cast<size_t>(wrote);
    }
    return true;
}

// Some write errors show only at close, so this result matters; closeFile drops it.
bool closeWritten(File file)
{
    return close(static_cast<int>(file)) == 0;
}

namespace {

// The last name of `path`: what the calls relative to a folder take.
const char* lastName(const char* path)
{
    return paths::fileNameOf(path, paths::PosixSeparators);
}

int fdOf(File file)
{
    return static_cast<int>(file);
}

// What a file created here gets once it is done: 0666 less the umask.
// Read from the kernel's record of it where there is one; umask() itself
// can only be read by setting it, and a thread that creates a file in
// between would get the wrong mode (the reader's own threads start only
// once its temporary file exists).
mode_t newFileMode()
{
    mode_t mask = 0;
    bool known = false;
    const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char text[2048];
        const ssize_t got = sys::readRetrying(fd, text, sizeof text - 1);
        close(fd);
        text[got > 0 ? got : 0] = '\0';
        // "Umask:\t0022" on a line of its own.
        for (const char* at = text; *at != '\0'; ++at) {
            if (at[0] != '\n' || memcmp(at + 1, "Umask:", 6) != 0)
                continue;
            for (at += 7; *at == ' ' || *at == '\t'; ++at) {
            }
            for (; *at >= '0' && *at <= '7'; ++at, known = true)
                mask = static_cast<mode_t>(mask << 3 | static_cast<mode_t>(*at - '0'));
            break;
        }
    }
    if (!known) {
        mask = umask(077);
        umask(mask);
    }
    return 0666 & ~mask;
}

}  // namespace

File openFolder(const char* path)
{
    return open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool isNotFolder(int code)
{
    return code == ENOTDIR;
}

bool othersMayReplace(File folder)
{
    struct stat status;
    if (fstat(fdOf(folder), &status) != 0)
        return false;
    // The sticky bit keeps each file to its owner, whoever else may write.
    if ((status.st_mode & S_ISVTX) != 0)
        return false;
    if ((status.st_mode & S_IWOTH) != 0)
        return true;
    // A folder of another user's, who may write in it (root, who may do
    // anything anyway, aside).
    if (status.st_uid != geteuid() && status.st_uid != 0 && (status.st_mode & S_IWUSR) != 0)
        return true;
    // A group's shared folder: its other members may. The user's own
    // group, which holds only them where each user has a group of their
    // own, is taken as theirs.
    return (status.st_mode & S_IWGRP) != 0 && status.st_gid != getegid();
}

bool folderIsAt(File folder, const char* path)
{
    struct stat held;
    struct stat named;
    return fstat(fdOf(folder), &held) == 0 && stat(path, &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

bool statIn(File folder, const char* path, Entry* entry)
{
    struct stat status;
    if (fstatat(fdOf(folder), lastName(path), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    fill(status, entry);
    return true;
}

File createTemporary(File folder, const char* path)
{
    // Its owner's alone while it is written: whoever opens a file keeps
    // what the mode allowed then, so the mode it ends with comes only when
    // it is complete.
    const int fd =
        openat(fdOf(folder), lastName(path), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // A new file: nobody else can hold its lock yet.
    if (fd >= 0)
        flock(fd, LOCK_EX | LOCK_NB);
    return fd;
}

Placed placeTemporary(File folder, File file, const char* from, const char* to, bool replace)
{
    const int fd = fdOf(file);
    struct stat written;
    // A second descriptor keeps the file (and so its inode number, which
    // a new file could otherwise take) until the check below; closing the
    // first reports a write that failed late.
    const int kept = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    // Where the file system gives every file one mode (FAT, for one) the
    // change is refused; the file then keeps the one it has.
    if (kept >= 0)
        fchmod(fd, newFileMode());
    const bool ready = kept >= 0 && fstat(fd, &written) == 0;
    const int error = errno;
    if (close(fd) != 0 || !ready) {
        const int failed = ready ? errno : error;
        if (kept >= 0)
            close(kept);
        errno = failed;
        return Placed::Failed;
    }
    struct stat named;
    Placed placed = Placed::Done;
    const char* name = lastName(from);
    if (fstatat(fdOf(folder), name, &named, AT_SYMLINK_NOFOLLOW) != 0)
        placed = Placed::Failed;
    else if (named.st_dev != written.st_dev || named.st_ino != written.st_ino)
        placed = Placed::Swapped;
    else if (replace ? renameat(fdOf(folder), name, fdOf(folder), lastName(to)) != 0
                     : sys::renameNoReplace(fdOf(folder), name, fdOf(folder), lastName(to)) != 0)
        placed = errno == EEXIST && !replace ? Placed::Exists : Placed::Failed;
    const int reason = errno;
    close(kept);
    errno = reason;
    return placed;
}

bool removeIn(File folder, const char* path)
{
    return unlinkat(fdOf(folder), lastName(path), 0) == 0;
}

File openLeftover(File folder, const char* path)
{
    const int fd = openat(fdOf(folder), lastName(path), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return NoFile;
    struct stat status;
    // Only a file of this user's can be a rebuild of theirs: root, who may
    // remove anyone's, leaves another user's alone.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid() ||
        flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return NoFile;
    }
    return fd;
}

bool removeLeftover(File folder, File file, const char* path)
{
    struct stat opened;
    struct stat named;
    const char* name = lastName(path);
    const bool same = fstat(fdOf(file), &opened) == 0 &&
                      fstatat(fdOf(folder), name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                      opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
    const bool removed = same && unlinkat(fdOf(folder), name, 0) == 0;
    close(fdOf(file));
    return removed;
}

// Keeps *offset and *count up to date after each step, so on Unsupported the caller can finish
// through memory: with 100 bytes to copy and 60 moved, *count is 40 and *offset is 60 further on.
// A source that ends early fails with errno 0, as in readAt.
Copy copyRange(File in, int64_t* offset, File out, size_t* count)
{
    while (*count > 0) {
        const ssize_t moved = sys::kernelCopy(static_cast<int>(in), offset, static_cast<int>(out), *count);
        if (moved > 0) {
            *count -= static_cast<size_t>(moved);
            continue;
        }
        if (moved == 0) {
            errno = 0;
            return Copy::Failed;
        }
        if (sys::kernelCopyUnsupported(errno))
            return Copy::Unsupported;
        return Copy::Failed;
    }
    return Copy::Done;
}

// The length is in bytes without the terminator: with Linux's NAME_MAX of 255, 255 pass and 256
// don't.
bool nameFits(const char*, size_t length)
{
    if (length <= NAME_MAX)
        return true;
    errno = ENAMETOOLONG;
    return false;
}

// visit ends the listing by returning false, and the result is still true. The name is valid only
// during that call, as readdir may reuse its memory.
bool listFolder(const char* folder, bool (*visit)(void* context, const char* name), void* context)
{
    DIR* listing = opendir(folder);
    if (!listing)
        return false;
    while (const dirent* entry = readdir(listing)) {
        const char* name = entry->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
            continue;
        if (!visit(context, name))
            break;
    }
    closedir(listing);
    return true;
}

uint32_t uniqueTag()
{
    // The system call itself: the C library's path through the vDSO costs
    // the stub a kilobyte, and a name's tag is taken a few times a run.
    struct timespec now;
    syscall(SYS_clock_gettime, CLOCK_REALTIME, &now);
    return static_cast<uint32_t>(now.tv_nsec) ^ (static_cast<uint32_t>(getpid()) << 12);
}

bool startThread(void* (*main)(void*), void* argument, size_t stackSize, Thread* thread)
{
    // The new thread inherits a mask that blocks every signal.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stackSize);
    pthread_t created;
    const bool started = pthread_create(&created, &attributes, main, argument) == 0;
    pthread_attr_destroy(&attributes);
    // Needed on failure too, or the calling thread would keep its signals blocked.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (started)
        *thread = static_cast<Thread>(created);
    return started;
}

void joinThread(Thread thread)
{
    pthread_join(static_cast<pthread_t>(thread), nullptr);
}

// One futex word rather than a mutex and condition variables: those cost
// the static stub several KB. From linux/futex.h, which musl's headers do
// not bring.
constexpr int FutexWaitPrivate = 0 | 128;
constexpr int FutexWakePrivate = 1 | 128;

// The kernel sleeps only if the word still equals seen, so a change just before the call isn't
// missed. It can also return early, so a caller has to check the word again in a loop.
void waitWhile(uint32_t* word, uint32_t seen)
{
    syscall(SYS_futex, word, FutexWaitPrivate, seen, nullptr, nullptr, 0);
}

// Change the word before calling this, or the woken threads find the old value and wait again.
void wakeAll(uint32_t* word)
{
    syscall(SYS_futex, word, FutexWakePrivate, INT_MAX, nullptr, nullptr, 0);
}

bool isSeparator(char c)
{
    return paths::isSeparator(c, paths::PosixSeparators);
}

bool makeFolders(const char* path, MadeFolders* made)
{
    made->made = 0;
    size_t length = strlen(path);
    while (length > 1 && path[length - 1] == '/')
        --length;
    if (length >= PathCapacity) {
        errno = ENAMETOOLONG;
        return false;
    }
    memcpy(made->path, path, length);
    made->path[length] = '\0';
    made->length = length;
    struct stat status;
    if (stat(made->path, &status) == 0 && S_ISDIR(status.st_mode))
        return true;
    // Each name in turn, the way mkdir -p goes: a folder that is there
    // already answers EEXIST, whoever may write in it.
    for (size_t at = 1; at <= length; ++at) {
        if (at < length && !(made->path[at] == '/' && made->path[at - 1] != '/'))
            continue;
        const char kept = made->path[at];
        made->path[at] = '\0';
        // Never writable by every user, whatever the umask: another user
        // could then put files of their own in the place of ours.
        const bool madeNow = mkdir(made->path, 0775) == 0;
        const int code = errno;
        made->path[at] = kept;
        if (madeNow && made->made == 0)
            made->made = at;
        if (!madeNow && code != EEXIST) {
            removeMadeFolders(made);
            errno = code;
            return false;
        }
    }
    // A link to a folder is followed: the user names the folder.
    if (stat(made->path, &status) != 0 || !S_ISDIR(status.st_mode)) {
        removeMadeFolders(made);
        errno = ENOTDIR;
        return false;
    }
    return true;
}

void removeMadeFolders(MadeFolders* made)
{
    size_t at = made->length;
    while (made->made != 0 && at >= made->made) {
        made->path[at] = '\0';
        // One that is not empty holds something else's and stays, and so do
        // those above it; a name through ".." leads to one that still holds
        // a folder made.
        (void)rmdir(made->path);
        while (at > 0 && made->path[at - 1] != '/')
            --at;
        while (at > 0 && made->path[at - 1] == '/')
            --at;
    }
    made->made = 0;
}

// The bytes pass unchanged. The terminator needs room as well: 10 bytes in a capacity of 10 give
// -1.
long nativeName(const char* raw, size_t length, char* out, size_t capacity)
{
    if (length >= capacity)
        return -1;
    memcpy(out, raw, length);
    out[length] = '\0';
    return static_cast<long>(length);
}

}  // namespace farrowdeck::io
