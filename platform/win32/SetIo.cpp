// The set reader's system access on Windows, built into the Windows stub.
// Paths arrive as UTF-8 and go to the wide-character API as full paths
// with the \\?\ prefix, so they may be longer than MAX_PATH. Only kernel32
// is used.

#include "support/PathSplit.h"
#include "platform/SetIo.h"
#include "platform/win32/WinCalls.h"

#include <stdio.h>
#include <string.h>
#include <windows.h>

namespace farrowdeck::io {
namespace {

// A path as the wide-character API takes it: \\?\C:\... or \\?\UNC\...
struct WidePath {
    wchar_t text[win::WidePathCapacity];
};

bool toWidePath(const char* path, WidePath* out)
{
    return win::toWidePath(path, out->text, win::WidePathCapacity);
}

HANDLE handleOf(File file)
{
    return reinterpret_cast<HANDLE>(file);
}

File fileOf(HANDLE handle)
{
    return handle == INVALID_HANDLE_VALUE ? NoFile : reinterpret_cast<File>(handle);
}

void fill(const BY_HANDLE_FILE_INFORMATION& information, DWORD type, Entry* entry)
{
    const DWORD attributes = information.dwFileAttributes;
    entry->folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    entry->regular = (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
                     type == FILE_TYPE_DISK;
    entry->length = static_cast<int64_t>(static_cast<uint64_t>(information.nFileSizeHigh) << 32 |
                                         information.nFileSizeLow);
    entry->device = information.dwVolumeSerialNumber;
    entry->id = static_cast<uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow;
}

}  // namespace

int lastError()
{
    return static_cast<int>(GetLastError());
}

void setLastError(int code)
{
    SetLastError(static_cast<DWORD>(code));
}

const char* describe(int code, char* out, size_t capacity)
{
    return win::describeError(static_cast<unsigned long>(code), out, capacity);
}

bool isMissing(int code)
{
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_BAD_NETPATH;
}

bool isOutputFull(int code)
{
    return code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL || code == ERROR_FILE_TOO_LARGE;
}

bool isExisting(int code)
{
    return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
}

File openRead(const char* path)
{
    WidePath wide;
    if (!toWidePath(path, &wide))
        return NoFile;
    // Folders open too (backup semantics), so that statFile can say what
    // stands at a part's name.
    return fileOf(CreateFileW(wide.text, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN,
                              nullptr));
}

// What a link among a set's files is told by: the error Windows gives for
// a name it cannot resolve (links that loop).
constexpr DWORD LinkError = ERROR_CANT_RESOLVE_FILENAME;

bool isLink(int code)
{
    return static_cast<DWORD>(code) == LinkError;
}

namespace {

HANDLE openForReading(const wchar_t* path, DWORD flags)
{
    return CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN | flags, nullptr);
}

}  // namespace

File openSetFile(const char* path, Entry* entry)
{
    WidePath wide;
    if (!toWidePath(path, &wide))
        return NoFile;
    // The reparse point itself, if one is there, and never what it leads to.
    HANDLE handle = openForReading(wide.text, FILE_FLAG_OPEN_REPARSE_POINT);
    if (handle == INVALID_HANDLE_VALUE)
        return NoFile;
    BY_HANDLE_FILE_INFORMATION information;
    FILE_ATTRIBUTE_TAG_INFO tag;
    DWORD error = 0;
    if (!GetFileInformationByHandle(handle, &information)) {
        error = GetLastError();
    } else if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // A link (symbolic link, junction: a name standing for another) is
        // refused. Other reparse points are files a driver serves, such as
        // a synced folder's: opened again for their content, which must be
        // the same file.
        if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) ||
            IsReparseTagNameSurrogate(tag.ReparseTag)) {
            error = LinkError;
        } else {
            const HANDLE served = openForReading(wide.text, 0);
            BY_HANDLE_FILE_INFORMATION opened;
            if (served == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(served, &opened) ||
                opened.dwVolumeSerialNumber != information.dwVolumeSerialNumber ||
                opened.nFileIndexHigh != information.nFileIndexHigh ||
                opened.nFileIndexLow != information.nFileIndexLow)
                error = served == INVALID_HANDLE_VALUE ? GetLastError() : LinkError;
            CloseHandle(handle);
            handle = served;
            information = opened;
        }
    }
    if (error != 0) {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
        SetLastError(error);
        return NoFile;
    }
    fill(information, GetFileType(handle), entry);
    // fill() takes a reparse point for no file; a served one is one.
    entry->regular = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                     GetFileType(handle) == FILE_TYPE_DISK;
    return fileOf(handle);
}

void closeFile(File file)
{
    if (file != NoFile)
        CloseHandle(handleOf(file));
}

bool statFile(File file, Entry* entry)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handleOf(file), &information))
        return false;
    fill(information, GetFileType(handleOf(file)), entry);
    return true;
}

bool statPath(const char* path, Entry* entry)
{
    WidePath wide;
    if (!toWidePath(path, &wide))
        return false;
    // The link itself, never what it points to.
    const HANDLE handle = CreateFileW(wide.text, FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const bool known = statFile(fileOf(handle), entry);
    const DWORD error = GetLastError();
    CloseHandle(handle);
    SetLastError(error);
    return known;
}

bool readAt(File file, void* buffer, size_t count, int64_t offset)
{
    auto* at = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        OVERLAPPED where;
        memset(&where, 0, sizeof where);
        where.Offset = static_cast<DWORD>(offset);
        where.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
        const DWORD want = count < (1u << 30) ? static_cast<DWORD>(count) : (1u << 30);
        DWORD got = 0;
        if (!ReadFile(handleOf(file), at, want, &got, &where)) {
            if (GetLastError() == ERROR_HANDLE_EOF)
                SetLastError(0);
            return false;
        }
        if (got == 0) {
            SetLastError(0);  // the file ended early
            return false;
        }
        at += got;
        offset += got;
        count -= got;
    }
    return true;
}

File createNew(const char* path)
{
    WidePath wide;
    if (!toWidePath(path, &wide))
        return NoFile;
    // CREATE_NEW fails on anything already there, a link included.
    return fileOf(CreateFileW(wide.text, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

bool writeAll(File file, const void* bytes, size_t count)
{
    auto* at = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        const DWORD want = count < (1u << 30) ? static_cast<DWORD>(count) : (1u << 30);
        DWORD wrote = 0;
        if (!WriteFile(handleOf(file), at, want, &wrote, nullptr)) {
            if (win::isGonePipe(GetLastError()) && handleOf(file) == GetStdHandle(STD_OUTPUT_HANDLE))
                win::g_standardOutputGone = 1;
            return false;
        }
        if (wrote == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        at += wrote;
        count -= wrote;
    }
    return true;
}

bool closeWritten(File file)
{
    return CloseHandle(handleOf(file)) != 0;
}

namespace {

bool sameFile(HANDLE a, HANDLE b)
{
    BY_HANDLE_FILE_INFORMATION first;
    BY_HANDLE_FILE_INFORMATION second;
    return GetFileInformationByHandle(a, &first) && GetFileInformationByHandle(b, &second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

}  // namespace

File openFolder(const char* path)
{
    WidePath wide;
    if (!toWidePath(path, &wide))
        return NoFile;
    // Sharing no removal: the folder cannot be moved or removed while a
    // rebuild writes in it.
    const HANDLE handle = CreateFileW(wide.text, FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return NoFile;
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle, &information) ||
        !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(handle);
        SetLastError(ERROR_DIRECTORY);
        return NoFile;
    }
    return fileOf(handle);
}

bool isNotFolder(int code)
{
    return code == ERROR_DIRECTORY;
}

bool othersMayReplace(File)
{
    return false;
}

bool folderIsAt(File folder, const char* path)
{
    WidePath wide;
    if (!toWidePath(path, &wide))
        return false;
    const HANDLE named = CreateFileW(wide.text, FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE)
        return false;
    const bool same = sameFile(handleOf(folder), named);
    CloseHandle(named);
    return same;
}

bool statIn(File, const char* path, Entry* entry)
{
    return statPath(path, entry);
}

File createTemporary(File, const char* path)
{
    WidePath wide;
    if (!toWidePath(path, &wide))
        return NoFile;
    // DELETE, to move it into place by this handle: the file moved is the
    // file written, whatever its name means meanwhile.
    return fileOf(CreateFileW(wide.text, GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

Placed placeTemporary(File, File file, const char*, const char* to, bool replace)
{
    const HANDLE handle = handleOf(file);
    FILE_BASIC_INFO basic;
    memset(&basic, 0, sizeof basic);
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    // The rename's record: the fixed part, then the full target path.
    union {
        FILE_RENAME_INFO info;
        char bytes[sizeof(FILE_RENAME_INFO) + sizeof(WidePath)];
    } rename;
    memset(&rename.info, 0, sizeof rename.info);
    rename.info.ReplaceIfExists = replace ? TRUE : FALSE;
    DWORD error = 0;
    if (!win::toWidePath(to, rename.info.FileName, win::WidePathCapacity) ||
        !SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic)) {
        error = GetLastError();
    } else {
        const size_t length = wcslen(rename.info.FileName);
        rename.info.FileNameLength = static_cast<DWORD>(length * sizeof(wchar_t));
        if (!SetFileInformationByHandle(handle, FileRenameInfo, &rename.info,
                                        static_cast<DWORD>(sizeof rename.info + length * sizeof(wchar_t))))
            error = GetLastError();
    }
    CloseHandle(handle);
    SetLastError(error);
    if (error == 0)
        return Placed::Done;
    return !replace && isExisting(static_cast<int>(error)) ? Placed::Exists : Placed::Failed;
}

File openLeftover(File, const char* path)
{
    WidePath wide;
    if (!toWidePath(path, &wide))
        return NoFile;
    // Sharing nothing but reading: this fails while any other program has
    // the file open to write it or to remove it, and keeps them out after.
    const HANDLE handle = CreateFileW(wide.text, GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return NoFile;
    BY_HANDLE_FILE_INFORMATION information;
    const DWORD refused = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    if (!GetFileInformationByHandle(handle, &information) || (information.dwFileAttributes & refused) != 0) {
        CloseHandle(handle);
        return NoFile;
    }
    return fileOf(handle);
}

bool removeLeftover(File, File file, const char*)
{
    // Through the handle: it is the very file that was judged, whatever
    // the name means meanwhile.
    FILE_DISPOSITION_INFO disposition;
    disposition.DeleteFile = TRUE;
    const bool removed =
        SetFileInformationByHandle(handleOf(file), FileDispositionInfo, &disposition, sizeof disposition) != 0;
    CloseHandle(handleOf(file));
    return removed;
}

bool removeIn(File, const char* path)
{
    WidePath wide;
    return toWidePath(path, &wide) && DeleteFileW(wide.text) != 0;
}

Copy copyRange(File, int64_t*, File, size_t*)
{
    return Copy::Unsupported;
}

bool nameFits(const char* name, size_t length)
{
    if (length == 0)
        return true;
    const int units = MultiByteToWideChar(CP_UTF8, 0, name, static_cast<int>(length), nullptr, 0);
    if (units > 0 && units <= 255)
        return true;
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
}

bool listFolder(const char* folder, bool (*visit)(void* context, const char* name), void* context)
{
    WidePath wide;
    if (!toWidePath(folder, &wide))
        return false;
    size_t length = wcslen(wide.text);
    if (length + 3 > sizeof wide.text / sizeof wide.text[0]) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    if (wide.text[length - 1] != L'\\')
        wide.text[length++] = L'\\';
    wide.text[length++] = L'*';
    wide.text[length] = L'\0';
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileExW(wide.text, FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    do {
        char name[3 * MAX_PATH + 1];
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, found.cFileName, -1, name, sizeof name, nullptr, nullptr);
        if (bytes <= 0 || strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
            continue;
        if (!visit(context, name))
            break;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return true;
}

uint32_t uniqueTag()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<uint32_t>(counter.QuadPart) ^ (static_cast<uint32_t>(GetCurrentProcessId()) << 12);
}

namespace {

struct ThreadStart {
    void* (*main)(void*);
    void* argument;
};

DWORD WINAPI threadMain(void* start)
{
    const ThreadStart begin = *static_cast<ThreadStart*>(start);
    HeapFree(GetProcessHeap(), 0, start);
    begin.main(begin.argument);
    return 0;
}

// One lock and condition for every waiting word: the pipeline waits on one
// word at a time, and waking all sleepers is what it asks for anyway.
SRWLOCK g_lock = SRWLOCK_INIT;
CONDITION_VARIABLE g_changed = CONDITION_VARIABLE_INIT;

}  // namespace

bool startThread(void* (*main)(void*), void* argument, size_t stackSize, Thread* thread)
{
    auto* start = static_cast<ThreadStart*>(HeapAlloc(GetProcessHeap(), 0, sizeof(ThreadStart)));
    if (!start)
        return false;
    *start = ThreadStart{main, argument};
    const HANDLE handle =
        CreateThread(nullptr, stackSize, threadMain, start, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!handle) {
        HeapFree(GetProcessHeap(), 0, start);
        return false;
    }
    *thread = reinterpret_cast<Thread>(handle);
    return true;
}

void joinThread(Thread thread)
{
    WaitForSingleObject(reinterpret_cast<HANDLE>(thread), INFINITE);
    CloseHandle(reinterpret_cast<HANDLE>(thread));
}

void waitWhile(uint32_t* word, uint32_t seen)
{
    AcquireSRWLockExclusive(&g_lock);
    while (__atomic_load_n(word, __ATOMIC_ACQUIRE) == seen)
        SleepConditionVariableSRW(&g_changed, &g_lock, INFINITE, 0);
    ReleaseSRWLockExclusive(&g_lock);
}

void wakeAll(uint32_t*)
{
    // Taking the lock orders this after any sleeper's test of its word.
    AcquireSRWLockExclusive(&g_lock);
    ReleaseSRWLockExclusive(&g_lock);
    WakeAllConditionVariable(&g_changed);
}

bool isSeparator(char c)
{
    return paths::isSeparator(c, paths::WindowsSeparators);
}

namespace {

// The stub has no C runtime to count with.
size_t wideLength(const wchar_t* text)
{
    size_t length = 0;
    while (text[length] != L'\0')
        ++length;
    return length;
}

}  // namespace

bool makeFolders(const char* path, MadeFolders* made)
{
    made->made = 0;
    size_t length = strlen(path);
    while (length > 1 && isSeparator(path[length - 1]) && path[length - 2] != ':')
        --length;
    if (length >= PathCapacity) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    memcpy(made->path, path, length);
    made->path[length] = '\0';
    made->length = length;
    WidePath wide;
    if (!toWidePath(made->path, &wide))
        return false;
    const DWORD found = GetFileAttributesW(wide.text);
    if (found != INVALID_FILE_ATTRIBUTES && (found & FILE_ATTRIBUTE_DIRECTORY))
        return true;
    // Past the \\?\ prefix and the drive (or \\?\UNC\server\share), each
    // separator ends a folder to make; a drive's root answers "access
    // denied" rather than "exists".
    const size_t end = wideLength(wide.text);
    size_t first = 7;
    if (wide.text[4] == L'U' && wide.text[5] == L'N' && wide.text[6] == L'C')
        for (int separators = 0; first < end && separators < 2; ++first)
            separators += wide.text[first + 1] == L'\\';
    for (size_t at = first + 1; at <= end; ++at) {
        if (at < end && wide.text[at] != L'\\')
            continue;
        const wchar_t kept = wide.text[at];
        wide.text[at] = L'\0';
        const bool madeNow = CreateDirectoryW(wide.text, nullptr);
        const DWORD code = GetLastError();
        wide.text[at] = kept;
        if (madeNow && made->made == 0)
            made->made = at;
        if (!madeNow && code != ERROR_ALREADY_EXISTS && code != ERROR_ACCESS_DENIED) {
            removeMadeFolders(made);
            SetLastError(code);
            return false;
        }
    }
    const DWORD attributes = GetFileAttributesW(wide.text);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        removeMadeFolders(made);
        SetLastError(ERROR_DIRECTORY);
        return false;
    }
    return true;
}

void removeMadeFolders(MadeFolders* made)
{
    WidePath wide;
    if (made->made == 0 || !toWidePath(made->path, &wide)) {
        made->made = 0;
        return;
    }
    size_t at = wideLength(wide.text);
    while (at >= made->made) {
        wide.text[at] = L'\0';
        if (!RemoveDirectoryW(wide.text))
            break;
        while (at > 0 && wide.text[at - 1] != L'\\')
            --at;
        if (at == 0)
            break;
        --at;
    }
    made->made = 0;
}

long nativeName(const char* raw, size_t length, char* out, size_t capacity)
{
    if (length == 0 || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, raw, static_cast<int>(length), nullptr, 0) > 0) {
        if (length >= capacity)
            return -1;
        memcpy(out, raw, length);
        out[length] = '\0';
        return static_cast<long>(length);
    }
    // Not UTF-8: a name written on a system that used its ANSI code page.
    // That is the system locale's, not CP_ACP: a program whose manifest
    // asks for UTF-8 as its active code page gets UTF-8 there.
    DWORD codePage = CP_ACP;
    if (GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                       reinterpret_cast<wchar_t*>(&codePage), sizeof codePage / sizeof(wchar_t)) == 0 ||
        codePage == 0)
        codePage = CP_ACP;
    wchar_t wide[2 * 512];
    const int units =
        MultiByteToWideChar(codePage, 0, raw, static_cast<int>(length), wide, sizeof wide / sizeof wide[0]);
    if (units <= 0)
        return -1;
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, units, out, static_cast<int>(capacity) - 1, nullptr, nullptr);
    if (bytes <= 0)
        return -1;
    out[bytes] = '\0';
    return bytes;
}

}  // namespace farrowdeck::io
