#include "platform/File.h"
#include "platform/win32/WinCalls.h"

#include <algorithm>
#include <utility>
#include <windows.h>

namespace farrowdeck::platform {
namespace {

// Windows' error codes with the system's own texts, equivalent to the
// portable conditions the callers test for.
class Win32Category final : public std::error_category {
public:
    const char* name() const noexcept override { return "win32"; }

    std::string message(int code) const override
    {
        char text[512];
        return win::describeError(static_cast<unsigned long>(code), text, sizeof text);
    }

    // Lets callers compare with std::errc instead of Windows codes: a file locked by another
    // process, ERROR_SHARING_VIOLATION, equals permission_denied. An unlisted code stays in this
    // category and so matches no portable condition.
    std::error_condition default_error_condition(int code) const noexcept override
    {
        switch (code) {
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return std::errc::file_exists;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_NETPATH:
            return std::errc::no_such_file_or_directory;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return std::errc::permission_denied;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return std::errc::no_space_on_device;
        case ERROR_FILE_TOO_LARGE:
            return std::errc::file_too_large;
        case ERROR_FILENAME_EXCED_RANGE:
            return std::errc::filename_too_long;
        case ERROR_DIRECTORY:
            return std::errc::not_a_directory;
        case ERROR_INVALID_NAME:
            return std::errc::invalid_argument;
        default:
            return {code, *this};
        }
    }
};

std::error_code lastError()
{
    return {static_cast<int>(GetLastError()), systemErrorCategory()};
}

std::wstring widePath(const std::string& path)
{
    std::wstring wide(win::WidePathCapacity, L'\0');
    if (!win::toWidePath(path.c_str(), wide.data(), wide.size()))
        return {};
    wide.resize(wcslen(wide.c_str()));
    return wide;
}

HANDLE handleOf(File::Handle handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

// Turns the Win32 failure value into NoHandle, so that a failed open yields a File that its
// destructor leaves alone.
File::Handle fromHandle(HANDLE handle)
{
    return handle == INVALID_HANDLE_VALUE ? File::NoHandle : reinterpret_cast<File::Handle>(handle);
}

// Keeps single calls to a size every version takes.
constexpr std::int64_t MaxChunk = 1 << 30;

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens `path` as asked; INVALID_HANDLE_VALUE with the last error set.
HANDLE openWide(const std::string& path, DWORD access, DWORD share, DWORD disposition, DWORD flags)
{
    // The wide string has to outlive the CreateFileW call, which reads it through a pointer.
    const std::wstring wide = widePath(path);
    if (wide.empty())
        return INVALID_HANDLE_VALUE;
    return CreateFileW(wide.c_str(), access, share, nullptr, disposition, flags, nullptr);
}

bool attributesOf(const std::string& path, WIN32_FILE_ATTRIBUTE_DATA& data)
{
    const std::wstring wide = widePath(path);
    return !wide.empty() && GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data) != 0;
}

}  // namespace

const std::error_category& systemErrorCategory()
{
    // Error categories are compared by address, so all codes must refer to this one object.
    static const Win32Category category;
    return category;
}

// A failed close goes unnoticed here; a caller that needs to know calls close first.
File::~File()
{
    if (m_fd != NoHandle)
        CloseHandle(handleOf(m_fd));
}

// The source is left with NoHandle, so just one of the two objects closes the handle.
File::File(File&& other) noexcept : m_fd(std::exchange(other.m_fd, NoHandle)) {}

File& File::operator=(File&& other) noexcept
{
    // Without this test, moving a File onto itself would close the handle and then keep its stale
    // value.
    if (this != &other) {
        if (m_fd != NoHandle)
            CloseHandle(handleOf(m_fd));
        m_fd = std::exchange(other.m_fd, NoHandle);
    }
    return *this;
}

File File::openRead(const std::string& path, std::error_code& error)
{
    // Sharing everything lets other processes write, rename or delete the file while it is being
    // read.
    const HANDLE handle = openWide(path, GENERIC_READ, ShareAll, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
    if (handle == INVALID_HANDLE_VALUE)
        error = lastError();
    return File(fromHandle(handle));
}

File File::openRegularRead(const std::string& path, std::error_code& error)
{
    // A folder opens only with backup semantics, so it fails here; pipes and
    // devices are not disk files.
    File file = openRead(path, error);
    if (file.isOpen() && GetFileType(handleOf(file.m_fd)) != FILE_TYPE_DISK) {
        error = std::make_error_code(std::errc::invalid_argument);
        // The local file still owns the pipe or device and closes it on the way out.
        return File();
    }
    return file;
}

// Opens an existing file without shortening it, positioned at the start: writing overwrites from
// there unless seekToEnd or seekTo is called first. Others may read meanwhile, but not write.
File File::openWrite(const std::string& path, std::error_code& error)
{
    const HANDLE handle = openWide(path, GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (handle == INVALID_HANDLE_VALUE)
        error = lastError();
    return File(fromHandle(handle));
}

// Empties a file that already exists, unlike openWrite, and creates one that does not.
File File::create(const std::string& path, std::error_code& error)
{
    const HANDLE handle = openWide(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL);
    if (handle == INVALID_HANDLE_VALUE)
        error = lastError();
    return File(fromHandle(handle));
}

// Keeps reading until count bytes have arrived or the input ends, so a short result means the end
// and 0 means nothing was left. A failure returns -1 even when earlier chunks were read.
std::int64_t File::read(void* buffer, std::int64_t count, std::error_code& error)
{
    auto* at = static_cast<char*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        DWORD got = 0;
        // The cap also keeps the cast to a 32-bit DWORD exact: an uncapped request for 4 GiB would
        // become 0 and look like the end of the file.
        if (!ReadFile(handleOf(m_fd), at + done, static_cast<DWORD>(std::min(count - done, MaxChunk)), &got,
                      nullptr)) {
            // A pipe whose writer has closed reports an error rather than zero bytes; both codes
            // mean a normal end of input.
            if (GetLastError() == ERROR_BROKEN_PIPE || GetLastError() == ERROR_HANDLE_EOF)
                break;
            error = lastError();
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
        DWORD put = 0;
        if (!WriteFile(handleOf(m_fd), at + done, static_cast<DWORD>(std::min(count - done, MaxChunk)), &put,
                       nullptr)) {
            error = lastError();
            return false;
        }
        // A write that succeeds without taking any bytes would loop forever, so it is reported as
        // a full disk.
        if (put == 0) {
            error = std::make_error_code(std::errc::no_space_on_device);
            return false;
        }
        done += put;
    }
    return true;
}

// Copies from the source's current position to the target's, moving both. The result is below
// count when the source ends early; after -1 the target may hold part of the data.
std::int64_t File::copyTo(File& target, std::int64_t count, std::error_code& error)
{
    // Windows has no copy between two open handles; through memory, in
    // blocks large enough to keep the calls few.
    constexpr std::int64_t BlockSize = 1 << 20;
    // Small copies get a buffer of just their size. A count of 2.5 MiB uses a 1 MiB block and
    // copies 1, 1 and 0.5 MiB.
    std::string block(static_cast<std::size_t>(std::min(count, BlockSize)), '\0');
    std::int64_t done = 0;
    while (done < count) {
        const std::int64_t got = read(block.data(), std::min(count - done, BlockSize), error);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        if (!target.write(block.data(), got, error))
            return -1;
        done += got;
    }
    return done;
}

bool File::seekToEnd(std::error_code& error)
{
    LARGE_INTEGER zero {};
    if (!SetFilePointerEx(handleOf(m_fd), zero, nullptr, FILE_END)) {
        error = lastError();
        return false;
    }
    return true;
}

bool File::seekTo(std::int64_t offset, std::error_code& error)
{
    LARGE_INTEGER where {};
    where.QuadPart = offset;
    if (!SetFilePointerEx(handleOf(m_fd), where, nullptr, FILE_BEGIN)) {
        error = lastError();
        return false;
    }
    return true;
}

std::int64_t File::size(std::error_code& error) const
{
    LARGE_INTEGER size {};
    if (!GetFileSizeEx(handleOf(m_fd), &size)) {
        error = lastError();
        return -1;
    }
    return size.QuadPart;
}

int File::permissions(std::error_code& error) const
{
    // Windows keeps no mode bits; a read-only attribute is the one that counts.
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handleOf(m_fd), &information)) {
        error = lastError();
        return -1;
    }
    // The write bits are missing for a read-only file; the execute bits are set in both cases.
    return (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0555 : 0777;
}

// Reports success without changing anything.
bool File::setPermissions(unsigned, std::error_code&)
{
    return true;
}

bool File::close(std::error_code& error)
{
    if (m_fd == NoHandle)
        return true;
    // The member is cleared before the handle is closed, so even after a failed close the
    // destructor does not close it a second time.
    const HANDLE handle = handleOf(std::exchange(m_fd, NoHandle));
    if (!CloseHandle(handle)) {
        error = lastError();
        return false;
    }
    return true;
}

// A path that cannot be queried, for whatever reason, gives the default PathInfo. The attributes
// are those of the entry itself, so a link is described rather than its target.
PathInfo pathInfo(const std::string& path)
{
    PathInfo result;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!attributesOf(path, data))
        return result;
    result.exists = true;
    result.isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    result.isRegular = (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
    // The size comes in two 32-bit halves: high 1 and low 5 give 4294967301. Widening before the
    // shift keeps the high half from being lost.
    result.size = static_cast<std::int64_t>(static_cast<std::uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow);
    return result;
}

// A link whose target is gone still counts as existing, as the link itself is looked up.
bool entryExists(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    return attributesOf(path, data);
}

bool isSymbolicLink(const std::string& path)
{
    // Symbolic links and junctions alike: both are reparse points.
    WIN32_FILE_ATTRIBUTE_DATA data;
    return attributesOf(path, data) && (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// CopyFileW carries the file attributes over, read-only included; FALSE lets it overwrite an
// existing target.
bool copyFileKeepingMode(const std::string& from, const std::string& to, std::error_code& error)
{
    const std::wstring source = widePath(from);
    const std::wstring target = widePath(to);
    if (source.empty() || target.empty() || !CopyFileW(source.c_str(), target.c_str(), FALSE)) {
        error = lastError();
        return false;
    }
    return true;
}

bool removeFile(const std::string& path, std::error_code& error)
{
    const std::wstring wide = widePath(path);
    if (wide.empty() || !DeleteFileW(wide.c_str())) {
        error = lastError();
        return false;
    }
    return true;
}

// Replaces an existing target file. Without MOVEFILE_COPY_ALLOWED, moving a file to another volume
// fails rather than turning into a copy.
bool renameFile(const std::string& from, const std::string& to, std::error_code& error)
{
    const std::wstring source = widePath(from);
    const std::wstring target = widePath(to);
    if (source.empty() || target.empty() || !MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        error = lastError();
        return false;
    }
    return true;
}

namespace {

bool identityOf(const std::string& path, BY_HANDLE_FILE_INFORMATION& information)
{
    // Backup semantics are needed to open folders. Links are followed here, so a link and its
    // target give the same identity.
    const HANDLE handle = openWide(path, FILE_READ_ATTRIBUTES, ShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const bool known = GetFileInformationByHandle(handle, &information) != 0;
    CloseHandle(handle);
    return known;
}

}  // namespace

// Compares volume and file index instead of names, so hard links and different spellings of one
// path match. If either path cannot be opened, the answer is false.
bool sameFile(const std::string& a, const std::string& b)
{
    BY_HANDLE_FILE_INFORMATION first;
    BY_HANDLE_FILE_INFORMATION second;
    if (!identityOf(a, first) || !identityOf(b, second))
        return false;
    return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

std::string executablePath()
{
    std::wstring wide(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, wide.data(), static_cast<DWORD>(wide.size()));
    // A truncated path comes back with the full buffer size as its length, so that is a failure
    // too.
    if (length == 0 || length >= wide.size())
        return {};
    wide.resize(length);
    // The first call only measures the UTF-8 size and the second fills the string. Passing the
    // length explicitly keeps a terminating null out of both.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string path(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(length), path.data(), bytes, nullptr, nullptr);
    return path;
}

bool isExecutableByUser(const std::string& path)
{
    // No execute permission is looked at: an entry that is neither a folder nor a device passes.
    return pathInfo(path).isRegular;
}

bool makeFolders(const std::string& folder, std::error_code& error)
{
    const std::wstring wide = widePath(folder);
    if (wide.empty()) {
        error = lastError();
        return false;
    }
    // Past the \\?\ prefix and the drive (or \\?\UNC\server\share), each
    // separator ends a folder to make.
    std::size_t at = wide.find(L'\\', 4);
    for (;;) {
        // For \\?\C:\a\b the steps are \\?\C: (6 characters, skipped), \\?\C:\a and then the whole
        // path, because substr with npos takes everything.
        const std::wstring step = wide.substr(0, at);
        // An existing folder is fine, and access may be denied on a parent that exists but is not
        // ours to write. Neither code proves that a folder is there, so the check after the loop
        // decides.
        if (step.size() > 7 && !CreateDirectoryW(step.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS &&
            GetLastError() != ERROR_ACCESS_DENIED) {
            error = lastError();
            return false;
        }
        if (at == std::wstring::npos)
            break;
        at = wide.find(L'\\', at + 1);
    }
    // Catches a plain file at the final path, which CreateDirectoryW reports as already existing.
    if (!pathInfo(folder).isDirectory) {
        error = std::make_error_code(std::errc::not_a_directory);
        return false;
    }
    return true;
}

// RemoveDirectoryW refuses a folder that still has entries, so no contents are deleted.
bool removeEmptyFolder(const std::string& folder, std::error_code& error)
{
    const std::wstring wide = widePath(folder);
    if (!wide.empty() && RemoveDirectoryW(wide.c_str()))
        return true;
    error = lastError();
    return false;
}

std::error_code missingFileError()
{
    return {static_cast<int>(ERROR_FILE_NOT_FOUND), systemErrorCategory()};
}

// This is the process's own handle and not a duplicate, so closing it closes standard output.
File::Handle standardOutputHandle()
{
    return fromHandle(GetStdHandle(STD_OUTPUT_HANDLE));
}

void endQuietlyWhenOutputGoes() {}

bool standardOutputGone()
{
    if (win::g_standardOutputGone)
        return true;
    // A pipe whose reader closed refuses even an empty write on Windows
    // (Wine takes that one, and only the set flag tells).
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (GetFileType(out) != FILE_TYPE_PIPE)
        return false;
    DWORD written = 0;
    return !WriteFile(out, "", 0, &written, nullptr) && win::isGonePipe(GetLastError());
}

void endForGoneOutput()
{
    // What a POSIX shell reports for a program killed by SIGPIPE.
    ExitProcess(128 + 13);
}

}  // namespace farrowdeck::platform
