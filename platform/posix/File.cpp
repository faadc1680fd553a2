/*
 * Wraps a POSIX descriptor in a move-only owner and adds helpers that work on paths, for copying,
 * renaming and building folders. Descriptors come from the open functions, pass through
 * whole-count read and write loops, and end in close or the destructor; -1 stands for a closed
 * file throughout. Failures come back as a return value with the reason in `error`, which success
 * leaves untouched, so callers must test the result and not `error` alone. Copying tries the
 * kernel first and falls back to a buffer, using the same read and write.
 */
#include "platform/File.h"
#include "platform/posix/SysCalls.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace farrowdeck::platform {
namespace {

std::error_code lastError()
{
    return {errno, std::system_category()};
}

// Keeps single system calls to a size every kernel accepts.
constexpr std::int64_t MaxChunk = 1 << 30;

}  // namespace

const std::error_category& systemErrorCategory()
{
    return std::system_category();
}

// The result of this close is dropped. A writer that must know its data arrived calls close(error)
// first, which leaves -1 here.
File::~File()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// The source is left at -1, so one descriptor never has two owners that would both close it.
File::File(File&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

File& File::operator=(File&& other) noexcept
{
    // Without this test a self-move would close the descriptor and then keep its dead number.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

File File::openRead(const std::string& path, std::error_code& error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        error = lastError();
    return File(fd);
}

// Checks the type on the open descriptor, not on the path, so the file that was checked is the
// file that is read. Opening without blocking keeps a FIFO with no writer from hanging the call
// before the check; the flag is taken off again once the file is known to be regular.
File File::openRegularRead(const std::string& path, std::error_code& error)
{
    const int fd = sys::openReadNoBlock(path.c_str());
    if (fd < 0) {
        error = lastError();
        return File();
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = S_ISDIR(info.st_mode) ? std::make_error_code(std::errc::is_a_directory)
                                      : std::make_error_code(std::errc::invalid_argument);
        ::close(fd);
        return File();
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return File(fd);
}

File File::openWrite(const std::string& path, std::error_code& error)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        error = lastError();
    return File(fd);
}

// An existing file is emptied at once. A new one gets 0666 less the umask.
File File::create(const std::string& path, std::error_code& error)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        error = lastError();
    return File(fd);
}

std::int64_t File::read(void* buffer, std::int64_t count, std::error_code& error)
{
    auto* at = static_cast<char*>(buffer);
    std::int64_t done = 0;
    // A single call may return less than asked, so the loop goes on until `count` is reached or
    // the input ends. A result below `count` therefore means end of input, and a count of zero
    // makes no call.
    while (done < count) {
        const ssize_t got = sys::readRetrying(m_fd, at + done, static_cast<size_t>(std::min(count - done, MaxChunk)));
        if (got < 0) {
            error = lastError();
            // Bytes read before the failure are in the buffer, but their number is not reported
            // and the file position has moved past them.
            return -1;
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

bool File::write(const void* buffer, std::int64_t count, std::error_code& error)
{
    const auto* at = static_cast<const char*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t put = sys::writeRetrying(m_fd, at + done, static_cast<size_t>(std::min(count - done, MaxChunk)));
        if (put < 0) {
            error = lastError();
            return false;
        }
        // Zero bytes written would repeat this loop forever, so it is reported as a full device.
        if (put == 0) {
            error = std::make_error_code(std::errc::no_space_on_device);
            return false;
        }
        done += put;
    }
    return true;
}

// Copies from the current position of both files and returns the number of bytes moved, which is
// below `count` when the source ends early. Callers that need everything must compare.
std::int64_t File::copyTo(File& target, std::int64_t count, std::error_code& error)
{
    std::int64_t done = 0;
    bool kernelCopy = true;
    char fallback[64 * 1024];
    while (done < count) {
        const std::int64_t want = std::min(count - done, MaxChunk);
        if (kernelCopy) {
            const ssize_t moved = sys::kernelCopy(m_fd, nullptr, target.m_fd, static_cast<size_t>(want));
            if (moved > 0) {
                done += moved;
                continue;
            }
            if (moved == 0)
                break;  // end of the source
            // Only an error meaning that the kernel cannot copy between these two files leads to
            // the buffer; a real I/O error ends the copy. The switch holds for the rest of this
            // call and continues after the `done` bytes already moved.
            if (!sys::kernelCopyUnsupported(errno)) {
                error = lastError();
                return -1;
            }
            kernelCopy = false;
        }
        // With 100000 bytes wanted, the first round asks for 65536 and the next for the remaining
        // 34464.
        const std::int64_t got = read(fallback, std::min<std::int64_t>(want, sizeof fallback), error);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        if (!target.write(fallback, got, error))
            return -1;
        done += got;
    }
    return done;
}

bool File::seekToEnd(std::error_code& error)
{
    if (::lseek(m_fd, 0, SEEK_END) < 0) {
        error = lastError();
        return false;
    }
    return true;
}

bool File::seekTo(std::int64_t offset, std::error_code& error)
{
    if (::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
        error = lastError();
        return false;
    }
    return true;
}

std::int64_t File::size(std::error_code& error) const
{
    struct stat info {};
    if (::fstat(m_fd, &info) != 0) {
        error = lastError();
        return -1;
    }
    return info.st_size;
}

int File::permissions(std::error_code& error) const
{
    struct stat info {};
    if (::fstat(m_fd, &info) != 0) {
        error = lastError();
        return -1;
    }
    // Keeps the set-id and sticky bits along with the nine access bits, and drops the file type.
    return static_cast<int>(info.st_mode & 07777);
}

bool File::setPermissions(unsigned mode, std::error_code& error)
{
    if (::fchmod(m_fd, static_cast<mode_t>(mode)) != 0) {
        error = lastError();
        return false;
    }
    return true;
}

bool File::close(std::error_code& error)
{
    if (m_fd < 0)
        return true;
    // Given up before the call, so the destructor cannot close the number again after a failure.
    // EINTR counts as closed: Linux has already released the descriptor, and a second close could
    // hit one that another thread just opened.
    const int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0 && errno != EINTR) {
        error = lastError();
        return false;
    }
    return true;
}

PathInfo pathInfo(const std::string& path)
{
    PathInfo result;
    struct stat info {};
    // Links are followed and any failure reads as not existing, so a dangling link is absent here
    // while entryExists finds it.
    if (::stat(path.c_str(), &info) != 0)
        return result;
    result.exists = true;
    result.isDirectory = S_ISDIR(info.st_mode);
    result.isRegular = S_ISREG(info.st_mode);
    result.size = info.st_size;
    return result;
}

bool entryExists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool isSymbolicLink(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool copyFileKeepingMode(const std::string& from, const std::string& to, std::error_code& error)
{
    File source = File::openRead(from, error);
    if (!source.isOpen())
        return false;
    struct stat info {};
    if (::fstat(source.nativeHandle(), &info) != 0) {
        error = lastError();
        return false;
    }
    // A newly created target is open to its owner alone until the source's mode is set, which
    // happens before any content is written.
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = lastError();
        return false;
    }
    File target = File::adopt(fd);
    // The umask may strip bits at creation; set them as the source has them.
    if (::fchmod(target.nativeHandle(), info.st_mode & 0777) != 0) {
        error = lastError();
        return false;
    }
    // The size taken at the start is the limit: a source that grows is copied up to it, and one
    // that shrinks gives the I/O error below.
    const std::int64_t copied = source.copyTo(target, info.st_size, error);
    if (copied < 0)
        return false;
    if (copied != info.st_size) {
        error = std::make_error_code(std::errc::io_error);
        return false;
    }
    // Closed explicitly because some file systems report a failed write only here.
    return target.close(error);
}

bool removeFile(const std::string& path, std::error_code& error)
{
    if (::unlink(path.c_str()) != 0) {
        error = lastError();
        return false;
    }
    return true;
}

bool renameFile(const std::string& from, const std::string& to, std::error_code& error)
{
    if (::rename(from.c_str(), to.c_str()) != 0) {
        error = lastError();
        return false;
    }
    return true;
}

// Compares device and inode after following links, so hard links to one file count as the same.
// False when either path cannot be examined.
bool sameFile(const std::string& a, const std::string& b)
{
    struct stat first {};
    struct stat second {};
    if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0)
        return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::string executablePath()
{
    char buffer[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length.
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length <= 0)
        return {};
    return std::string(buffer, static_cast<std::size_t>(length));
}

bool isExecutableByUser(const std::string& path)
{
    return ::access(path.c_str(), X_OK) == 0;
}

// Creates each prefix of the path in turn, passing over runs of slashes: "/a//b/" makes "/a", then
// "/a//b". Folders that exist already are accepted.
bool makeFolders(const std::string& folder, std::error_code& error)
{
    std::size_t at = folder.find_first_not_of('/');
    for (;;) {
        at = folder.find('/', at);
        const std::string step = folder.substr(0, at);
        // Never writable by every user, whatever the umask: another user
        // could then put files of their own in the place of ours (the
        // readers refuse such a folder without the sticky bit).
        if (!step.empty() && ::mkdir(step.c_str(), 0775) != 0 && errno != EEXIST) {
            error = lastError();
            return false;
        }
        if (at == std::string::npos)
            break;
        at = folder.find_first_not_of('/', at);
        if (at == std::string::npos)
            break;
    }
    // EEXIST is also what mkdir gives for a plain file of that name, so the end result is checked.
    // An empty path creates nothing and fails here too.
    if (!pathInfo(folder).isDirectory) {
        error = std::make_error_code(std::errc::not_a_directory);
        return false;
    }
    return true;
}

bool removeEmptyFolder(const std::string& folder, std::error_code& error)
{
    if (::rmdir(folder.c_str()) == 0)
        return true;
    error = lastError();
    return false;
}

std::error_code missingFileError()
{
    return {ENOENT, systemErrorCategory()};
}

File::Handle standardOutputHandle()
{
    return STDOUT_FILENO;
}

void endQuietlyWhenOutputGoes()
{
    // Inherited as ignored (some shells and services do), a closed pipe
    // would only be EPIPE and a message.
    ::signal(SIGPIPE, SIG_DFL);
}

bool standardOutputGone()
{
    // No events are asked for, since POLLERR is reported regardless; Linux sets it on a pipe whose
    // readers have gone. The zero timeout makes this a check without waiting.
    pollfd out {STDOUT_FILENO, 0, 0};
    return ::poll(&out, 1, 0) == 1 && (out.revents & POLLERR) != 0;
}

// Ends the process as SIGPIPE would by default. The exit line is reached only if the signal is
// blocked, and gives the status a shell shows for it, 128 + 13 = 141.
void endForGoneOutput()
{
    ::signal(SIGPIPE, SIG_DFL);
    ::raise(SIGPIPE);
    ::_exit(128 + SIGPIPE);
}

}  // namespace farrowdeck::platform
