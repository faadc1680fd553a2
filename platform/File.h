#pragma once
// Our thin OS layer for files. Nothing here throws: failures come back as a
// std::error_code carrying the system's error number (errno, or Windows'
// own codes with their texts in systemErrorCategory()), and callers decide
// what the user sees. Paths are UTF-8 on Windows.

#include <cstdint>
#include <string>
#include <system_error>

namespace farrowdeck::platform {

class File {
public:
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // An existing file, for reading.
    static File openRead(const std::string& path, std::error_code& error);
    // An existing regular file, for reading; anything else (a FIFO, a device,
    // a folder) is refused without blocking.
    static File openRegularRead(const std::string& path, std::error_code& error);
    // An existing file, for writing; the position is at its start.
    static File openWrite(const std::string& path, std::error_code& error);
    // Creates or truncates a file for reading and writing (mode 0666 less the
    // umask).
    static File create(const std::string& path, std::error_code& error);
    // The system's handle: a descriptor on POSIX, a HANDLE on Windows.
    using Handle = std::intptr_t;
    static constexpr Handle NoHandle = -1;

    // Takes ownership of an open handle.
    static File adopt(Handle handle) { return File(handle); }

    bool isOpen() const { return m_fd != NoHandle; }
    Handle nativeHandle() const { return m_fd; }

    // Reads until `count` bytes arrived or the file ended; returns the count
    // read, or -1 on a failure.
    std::int64_t read(void* buffer, std::int64_t count, std::error_code& error);
    // Writes all `count` bytes or fails.
    bool write(const void* buffer, std::int64_t count, std::error_code& error);
    // Copies up to `count` bytes from this file's position to `target`'s,
    // in the kernel where it can; returns the count copied (short at the end
    // of this file), or -1 on a failure.
    std::int64_t copyTo(File& target, std::int64_t count, std::error_code& error);
    bool seekToEnd(std::error_code& error);
    // Moves the position to `offset` bytes from the start.
    bool seekTo(std::int64_t offset, std::error_code& error);
    std::int64_t size(std::error_code& error) const;
    // The permission bits (0777 and the like); -1 on a failure.
    int permissions(std::error_code& error) const;
    // Sets the permission bits exactly, whatever the umask.
    bool setPermissions(unsigned mode, std::error_code& error);
    // Closes the file; a failure to flush is reported here.
    bool close(std::error_code& error);

private:
    explicit File(Handle handle) : m_fd(handle) {}
    Handle m_fd = NoHandle;
};

// The category of the system's own error numbers, whose message() is the
// system's text; equivalent to the portable std::errc values where there is
// one (a file that exists, a missing file, a full disk ...).
const std::error_category& systemErrorCategory();

struct PathInfo {
    bool exists = false;
    bool isDirectory = false;
    bool isRegular = false;
    std::int64_t size = 0;
};

PathInfo pathInfo(const std::string& path);
// True when something (a dangling symbolic link too) has this name.
bool entryExists(const std::string& path);
bool isSymbolicLink(const std::string& path);

// Copies `from` to `to`, replacing `to`, and gives the copy the source's
// permission bits (the stub must stay executable).
bool copyFileKeepingMode(const std::string& from, const std::string& to, std::error_code& error);

bool removeFile(const std::string& path, std::error_code& error);
bool renameFile(const std::string& from, const std::string& to, std::error_code& error);

// True when both paths name the same existing file (hard links included).
bool sameFile(const std::string& a, const std::string& b);

// The full path of the running executable.
std::string executablePath();

// True when `path` is a program the current user may run.
bool isExecutableByUser(const std::string& path);

// Makes `folder` and every missing folder above it (as mkdir -p does).
bool makeFolders(const std::string& folder, std::error_code& error);
// Removes `folder` when it is empty.
bool removeEmptyFolder(const std::string& folder, std::error_code& error);

// What a missing file is told, in the system's own words (Windows: "The
// system cannot find the file specified"); equal to no_such_file_or_directory.
std::error_code missingFileError();

// Standard output's handle, still owned by the process (never close it).
File::Handle standardOutputHandle();

// For a program that writes a file to standard output: once the reader at
// the pipe's other end has gone, the program ends as GNU tools do, without
// a word and with the status of a process killed by SIGPIPE (141 in a
// shell), since the file was not delivered. POSIX ends it at that write;
// Windows has no such signal, and the caller asks standardOutputGone()
// after a failed write and calls endForGoneOutput().
void endQuietlyWhenOutputGoes();
bool standardOutputGone();
[[noreturn]] void endForGoneOutput();

}  // namespace farrowdeck::platform
