/*
 * Wraps Linux system calls, keeping no state and leaving failures in errno. Reads, writes and
 * copies start again after EINTR. The rename and the kernel copy both tell "not available here"
 * from a real failure: the rename then falls back by itself, while the copy leaves that to its
 * caller, who must test errno before another call changes it.
 */
#include "platform/posix/SysCalls.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace farrowdeck::sys {

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE 1
#endif

int openReadNoBlock(const char* path)
{
    return open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

int renameNoReplace(int fromFd, const char* from, int toFd, const char* to)
{
    // Through syscall(): musl's headers do not declare renameat2.
    if (syscall(SYS_renameat2, fromFd, from, toFd, to, RENAME_NOREPLACE) == 0)
        return 0;
    // Only these errors lead to the fallbacks; any other, EEXIST included, is final.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return -1;
    // linkat fails if the target exists, so nothing is replaced; until the unlink both names lead
    // to the same file.
    if (linkat(fromFd, from, toFd, to, 0) == 0) {
        unlinkat(fromFd, from, 0);
        return 0;
    }
    if (errno == EEXIST)
        return -1;
    struct stat existing;
    // Not following links makes a dangling link count as existing too.
    if (fstatat(toFd, to, &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return renameat(fromFd, from, toFd, to);
}

ssize_t readRetrying(int fd, void* buffer, size_t count)
{
    ssize_t got;
    do
        got = read(fd, buffer, count);
    while (got < 0 && errno == EINTR);
    return got;
}

ssize_t preadRetrying(int fd, void* buffer, size_t count, int64_t offset)
{
    ssize_t got;
    do
        got = pread(fd, buffer, count, static_cast<off_t>(offset));
    while (got < 0 && errno == EINTR);
    return got;
}

ssize_t writeRetrying(int fd, const void* buffer, size_t count)
{
    ssize_t put;
    do
        put = write(fd, buffer, count);
    while (put < 0 && errno == EINTR);
    return put;
}

ssize_t kernelCopy(int in, int64_t* offset, int out, size_t count)
{
    for (;;) {
        off_t from = offset != nullptr ? static_cast<off_t>(*offset) : 0;
        const ssize_t moved = syscall(SYS_copy_file_range, in, offset != nullptr ? &from : nullptr, out,
                                      nullptr, count, 0u);
        if (moved < 0 && errno == EINTR)
            continue;
        // Only a successful copy advances the caller's offset: 40 bytes moved from 100 leave it at
        // 140.
        if (moved > 0 && offset != nullptr)
            *offset += moved;
        return moved;
    }
}

bool kernelCopyUnsupported(int error)
{
    // Other file systems, pipes, an old kernel: copy through memory instead.
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EBADF;
}

}  // namespace farrowdeck::sys
