// The Windows side of the commit protocol's primitives (see
// platform/CommitPrimitives.h and docs/commit-protocol.md). A folder is
// known by its path (UTF-8, made a \\?\ wide path at each call); the
// private folder is held by a handle that others cannot open exclusively.

#include "platform/CommitPrimitives.h"
#include "platform/win32/WinCalls.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <windows.h>

#include "platform/win32/Utf8.h"

namespace farrowdeck::platform::commit {
namespace {

std::error_code lastError()
{
    return {static_cast<int>(GetLastError()), systemErrorCategory()};
}

struct WinFolder {
    std::string path;
    HANDLE held = INVALID_HANDLE_VALUE;  // holdFolder's handle
};

WinFolder* folderOf(Folder folder)
{
    return reinterpret_cast<WinFolder*>(folder);
}

std::string joined(const std::string& folder, const std::string& name)
{
    return folder.empty() || folder.back() == '\\' || folder.back() == '/' ? folder + name : folder + "\\" + name;
}

std::wstring wide(const std::string& path)
{
    std::wstring text(win::WidePathCapacity, L'\0');
    if (!win::toWidePath(path.c_str(), text.data(), text.size()))
        return {};
    text.resize(wcslen(text.c_str()));
    return text;
}

std::wstring wideIn(Folder folder, const std::string& name)
{
    return wide(joined(folderOf(folder)->path, name));
}

bool isFolderAt(const std::wstring& path, bool followLink)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    if (!followLink && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        SetLastError(ERROR_DIRECTORY);
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        SetLastError(ERROR_DIRECTORY);
        return false;
    }
    return true;
}

Identity identityOfHandle(HANDLE handle, bool& folder, bool& ok)
{
    BY_HANDLE_FILE_INFORMATION info;
    ok = GetFileInformationByHandle(handle, &info) != 0;
    if (!ok)
        return {};
    folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
             (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    // No stamp: the creation time is not kept across a rename everywhere
    // (Wine reports the inode's change time), and the commit's holds keep
    // the file ids from being reused while it may take files back.
    return Identity{info.dwVolumeSerialNumber,
                    (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow, 0};
}

// The byte range the set-name lock takes, far past the holder's id at the
// file's start (a locked range cannot be read by others on Windows).
constexpr DWORD LockOffsetHigh = 0x40000000;

}  // namespace

Folder openFolder(const std::string& path, std::error_code& error)
{
    const std::wstring name = wide(path);
    if (name.empty() || !isFolderAt(name, true)) {
        error = lastError();
        return NoFolder;
    }
    return reinterpret_cast<Folder>(new WinFolder{path});
}

Folder openChildFolder(Folder parent, const std::string& name, std::error_code& error)
{
    const std::string path = joined(folderOf(parent)->path, name);
    const std::wstring widePath = wide(path);
    if (widePath.empty() || !isFolderAt(widePath, false)) {
        error = lastError();
        return NoFolder;
    }
    return reinterpret_cast<Folder>(new WinFolder{path});
}

void closeFolder(Folder folder)
{
    if (folder == NoFolder)
        return;
    WinFolder* const open = folderOf(folder);
    if (open->held != INVALID_HANDLE_VALUE)
        CloseHandle(open->held);
    delete open;
}

bool makePrivateFolder(Folder parent, const std::string& name, std::error_code& error)
{
    const std::wstring path = wideIn(parent, name);
    if (path.empty() || !CreateDirectoryW(path.c_str(), nullptr)) {
        error = lastError();
        return false;
    }
    // Hidden, as a leading dot hides it elsewhere.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN);
    return true;
}

bool removeEmptyFolder(Folder parent, const std::string& name, std::error_code& error)
{
    const std::wstring path = wideIn(parent, name);
    if (path.empty() || !RemoveDirectoryW(path.c_str())) {
        error = lastError();
        return false;
    }
    return true;
}

File createExclusive(Folder folder, const std::string& name, unsigned, std::error_code& error)
{
    const std::wstring path = wideIn(folder, name);
    // CREATE_NEW fails on anything already there, a link included; sharing
    // deletion lets the file be renamed while held (holdFile).
    const HANDLE handle =
        path.empty() ? INVALID_HANDLE_VALUE
                     : CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                   nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = lastError();
        return File();
    }
    return File::adopt(reinterpret_cast<File::Handle>(handle));
}

File openFileForReading(Folder folder, const std::string& name, std::error_code& error)
{
    const std::wstring path = wideIn(folder, name);
    const HANDLE handle =
        path.empty() ? INVALID_HANDLE_VALUE
                     : CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = lastError();
        return File();
    }
    bool isFolder = false;
    bool ok = false;
    identityOfHandle(handle, isFolder, ok);
    if (!ok || isFolder || GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        error = std::make_error_code(std::errc::invalid_argument);
        return File();
    }
    return File::adopt(reinterpret_cast<File::Handle>(handle));
}

bool renameNoReplace(Folder from, const std::string& fromName, Folder to, const std::string& toName,
                     std::error_code& error)
{
    const std::wstring source = wideIn(from, fromName);
    const std::wstring target = wideIn(to, toName);
    // Without MOVEFILE_REPLACE_EXISTING an existing target fails the move.
    if (source.empty() || target.empty() || !MoveFileExW(source.c_str(), target.c_str(), 0)) {
        error = lastError();
        return false;
    }
    return true;
}

bool renameReplace(Folder from, const std::string& fromName, Folder to, const std::string& toName,
                   std::error_code& error)
{
    const std::wstring source = wideIn(from, fromName);
    const std::wstring target = wideIn(to, toName);
    // A reparse point at the target is replaced as itself, never followed.
    if (source.empty() || target.empty() ||
        !MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        error = lastError();
        return false;
    }
    return true;
}

EntryKind entryAt(Folder folder, const std::string& name, Identity& identity, std::error_code& error)
{
    const std::wstring path = wideIn(folder, name);
    const HANDLE handle =
        path.empty() ? INVALID_HANDLE_VALUE
                     : CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND)
            error = {static_cast<int>(code), systemErrorCategory()};
        return EntryKind::Missing;
    }
    bool isFolder = false;
    bool ok = false;
    identity = identityOfHandle(handle, isFolder, ok);
    if (!ok)
        error = lastError();
    CloseHandle(handle);
    return !ok ? EntryKind::Other : isFolder ? EntryKind::Folder : EntryKind::File;
}

bool identityOf(const File& file, Identity& identity, std::error_code& error)
{
    bool isFolder = false;
    bool ok = false;
    identity = identityOfHandle(reinterpret_cast<HANDLE>(file.nativeHandle()), isFolder, ok);
    if (!ok)
        error = lastError();
    return ok;
}

Hold holdFile(const File& file)
{
    HANDLE copy = INVALID_HANDLE_VALUE;
    if (!DuplicateHandle(GetCurrentProcess(), reinterpret_cast<HANDLE>(file.nativeHandle()), GetCurrentProcess(),
                         &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return NoHold;
    return reinterpret_cast<Hold>(copy);
}

void releaseHold(Hold hold)
{
    if (hold != NoHold)
        CloseHandle(reinterpret_cast<HANDLE>(hold));
}

bool removeEntry(Folder folder, const std::string& name, std::error_code& error)
{
    const std::wstring path = wideIn(folder, name);
    if (path.empty() || !DeleteFileW(path.c_str())) {
        error = lastError();
        return false;
    }
    return true;
}

std::vector<std::string> listFolder(Folder folder)
{
    std::vector<std::string> names;
    const std::wstring pattern = wideIn(folder, "*");
    if (pattern.empty())
        return names;
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileW(pattern.c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (wcscmp(entry.cFileName, L".") != 0 && wcscmp(entry.cFileName, L"..") != 0)
            names.push_back(win::utf8FromWide(entry.cFileName));
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return names;
}

long processId()
{
    return static_cast<long>(GetCurrentProcessId());
}

bool processAlive(long pid)
{
    // Windows hands a dead process's id to the next one soon (Wine at
    // once): the id may be our own now. A folder this very process still
    // works in is held (holdFolder), which the caller asks as well.
    if (pid <= 0 || static_cast<DWORD>(pid) == GetCurrentProcessId())
        return false;
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr)
        return GetLastError() == ERROR_ACCESS_DENIED;
    const bool alive = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return alive;
}

bool holdFolder(Folder folder)
{
    // A handle that lets everything else happen, but makes an exclusive
    // open of the folder fail while this process lives (folderHeld).
    WinFolder* const open = folderOf(folder);
    const std::wstring path = wide(open->path);
    if (path.empty() || open->held != INVALID_HANDLE_VALUE)
        return false;
    open->held = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    return open->held != INVALID_HANDLE_VALUE;
}

bool folderHeld(Folder parent, const std::string& name)
{
    const std::wstring path = wideIn(parent, name);
    if (path.empty())
        return false;
    const HANDLE probe = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

// Who owns a folder or a file is an access-control question on Windows,
// not yet asked here: nothing counts as provably ours, and so no private
// folder is removed as a leftover; the next pack only names it.
bool isOwnPrivateFolder(Folder)
{
    return false;
}

bool isOwnRegularFile(Folder, const std::string&, std::int64_t&)
{
    return false;
}

bool lockName(Folder folder, const std::string& name, LockHandle* handle, LockHolder* holder,
              std::error_code& error)
{
    *handle = NoLock;
    if (holder != nullptr)
        *holder = LockHolder{};
    const std::wstring path = wideIn(folder, name);
    if (path.empty()) {
        error = lastError();
        return false;
    }
    int renamed = 0;
    for (int poll = 0;; ++poll) {
        const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                        FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            error = lastError();
            return false;
        }
        OVERLAPPED range{};
        range.OffsetHigh = LockOffsetHigh;
        if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range)) {
            const DWORD code = GetLastError();
            if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) {
                char text[24] = {};
                DWORD got = 0;
                long pid = 0;
                if (ReadFile(file, text, sizeof text - 1, &got, nullptr) && got > 0) {
                    char* end = nullptr;
                    pid = std::strtol(text, &end, 10);
                    if (end == text || (*end != '\r' && *end != '\n') || pid <= 0)
                        pid = 0;
                }
                CloseHandle(file);
                // The holder writes its id right after it locked: a loser
                // that came in between waits for it a moment.
                if (pid == 0 && poll < 250) {
                    Sleep(2);
                    continue;
                }
                if (holder != nullptr)
                    holder->pid = pid;
                error = std::make_error_code(std::errc::resource_unavailable_try_again);
                return false;
            }
            CloseHandle(file);
            return true;  // no locks here: the protocol's other guards hold
        }
        // The name must still be this file (a holder removes it on release).
        bool isFolder = false;
        bool ok = false;
        const Identity opened = identityOfHandle(file, isFolder, ok);
        Identity named;
        std::error_code ignored;
        if (ok && entryAt(folder, name, named, ignored) == EntryKind::File && named == opened) {
            char text[24];
            const int length = std::snprintf(text, sizeof text, "%ld\r\n", processId());
            DWORD put = 0;
            // Written over what a killed holder left, then cut to its
            // length: the file never reads as empty once it named someone.
            SetFilePointer(file, 0, nullptr, FILE_BEGIN);
            if (WriteFile(file, text, static_cast<DWORD>(length), &put, nullptr))
                SetEndOfFile(file);
            *handle = reinterpret_cast<LockHandle>(file);
            return true;
        }
        CloseHandle(file);
        if (++renamed == 20)
            break;
    }
    error = std::make_error_code(std::errc::resource_unavailable_try_again);
    return false;
}

// A lock file left behind is harmless on Windows too; which user's it is
// goes unasked here (see isOwnPrivateFolder), so it stays.
bool removeStaleLock(Folder, const std::string&)
{
    return false;
}

void unlockName(Folder folder, const std::string& name, LockHandle handle)
{
    if (handle == NoLock)
        return;
    const HANDLE file = reinterpret_cast<HANDLE>(handle);
    bool isFolder = false;
    bool ok = false;
    const Identity opened = identityOfHandle(file, isFolder, ok);
    Identity named;
    std::error_code ignored;
    if (ok && entryAt(folder, name, named, ignored) == EntryKind::File && named == opened)
        removeEntry(folder, name, ignored);
    CloseHandle(file);
}

// Windows sends no terminating signals: the console control handler
// (Interrupt.h) stops the run, which then abandons or finishes its set.
DeferTerminationSignals::DeferTerminationSignals() {}
DeferTerminationSignals::~DeferTerminationSignals() {}

int watchTemporaries(Folder, Folder, const std::string&)
{
    return -1;
}

void setTemporaryCount(int, int) {}
void unwatchTemporaries(int) {}
void watchLock(Folder, const std::string&, bool) {}

#ifdef FARROWDECK_TEST_SEAMS
std::string environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

void stopForTest()
{
    // No SIGSTOP on Windows: the test holds the run here through standard
    // input, and lets it go on by writing a line (or kills it).
    char byte = 0;
    DWORD got = 0;
    ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr);
}
#endif

}  // namespace farrowdeck::platform::commit

namespace farrowdeck::platform {

void removeTemporariesOnSignals()
{
    // Windows sends no signals: the console control handler (Interrupt.h)
    // stops the run, which then abandons its set.
}

void ignoreFileSizeSignal()
{
    // Windows has no file-size signal: a full disk fails the write.
}

}  // namespace farrowdeck::platform
