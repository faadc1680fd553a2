// The set reader's system access on Linux: plain POSIX calls, plus the
// kernel's copy between files where it has one.

#include "platform/SetIo.h"
#include "platform/SysCalls.h"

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

// The lock lasts as long as the file stays open and marks it as in use: openLeftover can't get it
// meanwhile and passes the file over.
File createTemporary(const char* path)
{
    const File file = createNew(path);
    // A new file: nobody else can hold its lock yet.
    if (file != NoFile)
        flock(static_cast<int>(file), LOCK_EX | LOCK_NB);
    return file;
}

bool closeTemporary(File file)
{
    return closeWritten(file);
}

// Opens a temporary file only if its lock is free, and keeps that lock until removeLeftover closes
// the file. O_NOFOLLOW refuses a link in the last place, and O_NONBLOCK keeps a pipe from stalling
// the open.
File openLeftover(const char* path)
{
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return NoFile;
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return NoFile;
    }
    return fd;
}

// Unlinks only if path still names the opened file, by device and inode, so another file now under
// that name is left alone. The file is closed in either case and must not be used again.
bool removeLeftover(File file, const char* path)
{
    struct stat opened;
    struct stat named;
    const bool same = fstat(static_cast<int>(file), &opened) == 0 && lstat(path, &named) == 0 &&
                      opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
    const bool removed = same && unlink(path) == 0;
    close(static_cast<int>(file));
    return removed;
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

bool removeFile(const char* path)
{
    return unlink(path) == 0;
}

bool moveFile(const char* from, const char* to, bool replace)
{
    if (replace)
        return rename(from, to) == 0;
    return sys::renameNoReplace(AT_FDCWD, from, AT_FDCWD, to) == 0;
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
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    // The shift lifts the process id above the lowest 12 bits: nanosecond 5 in process 1 gives 5 ^
    // 4096 = 4101.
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
    return c == '/';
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
