#pragma once
// The POSIX system-call helpers that the C++ file layer, the commit's
// primitives and the set reader's C interface (and with it the Linux stub)
// share: the rename that never replaces, the kernel's copy between files,
// the open that never waits on a FIFO, and calls retried when a signal
// interrupts them. C headers only and nothing that throws, for the stub's
// sake. Only platform/posix/ includes it.

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

namespace farrowdeck::sys {

// Opens `path` read-only; a FIFO put in a file's place does not block the
// open. -1 with errno on failure.
int openReadNoBlock(const char* path);

// Renames `from` (relative to folder `fromFd`, or AT_FDCWD) to `to` without
// ever replacing what is there (errno EEXIST then). Where the file system
// has no atomic no-replace rename, a hard link does the same; where it has
// no hard links either, it looks first (a file that appears in between is
// the only gap). 0 on success, -1 with errno.
int renameNoReplace(int fromFd, const char* from, int toFd, const char* to);

// read, pread and write retried after EINTR; each returns what the call
// returns (a short count is left to the caller).
ssize_t readRetrying(int fd, void* buffer, size_t count);
ssize_t preadRetrying(int fd, void* buffer, size_t count, int64_t offset);
ssize_t writeRetrying(int fd, const void* buffer, size_t count);

// Moves up to `count` bytes from `in` to `out` inside the kernel: from
// `*offset` (advanced) when it is given, else from `in`'s position. Returns
// the bytes moved, 0 at the end of `in`, -1 with errno on failure; then
// kernelCopyUnsupported(errno) says whether copying through memory would
// work instead.
ssize_t kernelCopy(int in, int64_t* offset, int out, size_t count);
bool kernelCopyUnsupported(int error);

}  // namespace farrowdeck::sys
