/*
 * Writes a group of files so that they take their final names only at commit. The first create
 * makes a hidden partial folder inside the target folder, and each create opens a numbered
 * temporary there. commit renames the temporaries to their final names in order, while abandon,
 * which the destructor also runs, deletes those still in the partial folder. A temporary's number
 * is its index in m_finalPaths, and a negative m_partialFd means that no partial folder is open.
 * Each file must be closed before commit, as writeFileAtomically does for a single file.
 */
#include "platform/AtomicFileSet.h"
#include "platform/WinCalls.h"

#include <cstring>
#include <utility>
#include <windows.h>

#include "platform/win32/Utf8.h"

namespace farrowdeck::platform {
namespace {

std::error_code lastError()
{
    return {static_cast<int>(GetLastError()), systemErrorCategory()};
}

bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Cuts at the last separator: "out\a.txt" gives "out", "\a.txt" keeps the lone "\", and a bare
// "a.txt" gives ".". Both slash kinds count.
std::string folderOf(const std::string& path)
{
    for (std::size_t at = path.size(); at > 0; --at)
        if (isSeparator(path[at - 1]))
            return at == 1 ? path.substr(0, 1) : path.substr(0, at - 1);
    return ".";
}

std::string leafOf(const std::string& path)
{
    for (std::size_t at = path.size(); at > 0; --at)
        if (isSeparator(path[at - 1]))
            return path.substr(at);
    return path;
}

std::string joined(const std::string& folder, const std::string& name)
{
    return folder.empty() || isSeparator(folder.back()) ? folder + name : folder + "\\" + name;
}

// Returns an empty string when the conversion fails, which callers test before any system call.
// The buffer is cut at the terminating null so that its unused tail does not become part of the
// path.
std::wstring wide(const std::string& path)
{
    std::wstring text(win::WidePathCapacity, L'\0');
    if (!win::toWidePath(path.c_str(), text.data(), text.size()))
        return {};
    text.resize(wcslen(text.c_str()));
    return text;
}

bool moveFile(const std::string& from, const std::string& to, bool replace)
{
    const std::wstring source = wide(from);
    const std::wstring target = wide(to);
    // Without MOVEFILE_REPLACE_EXISTING an existing target fails the move;
    // a reparse point at the target is replaced as itself, never followed.
    return !source.empty() && !target.empty() &&
           MoveFileExW(source.c_str(), target.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0) != 0;
}

void removeQuietly(const std::string& path)
{
    const std::wstring name = wide(path);
    if (!name.empty())
        DeleteFileW(name.c_str());
}

void removeFolderQuietly(const std::string& path)
{
    const std::wstring name = wide(path);
    if (!name.empty())
        RemoveDirectoryW(name.c_str());
}

}  // namespace

AtomicFileSet::~AtomicFileSet()
{
    abandon();
}

bool AtomicFileSet::open(const std::string& folder, std::error_code& error)
{
    static const char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        LARGE_INTEGER counter;
        QueryPerformanceCounter(&counter);
        // The attempt number is mixed in so that two tries within the same counter tick still get
        // different names.
        unsigned long long seed = static_cast<unsigned long long>(counter.QuadPart) ^
                                  (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^
                                  static_cast<unsigned long long>(attempt) * 0x9E3779B97F4A7C15ull;
        std::string name = PartialFolderPrefix;
        for (int i = 0; i < 8; ++i) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            // The low bits of such a generator repeat quickly, so the letter comes from the higher
            // ones. Subtracting 1 leaves out the array's terminating null, which leaves 62
            // choices.
            name.push_back(Letters[(seed >> 33) % (sizeof Letters - 1)]);
        }
        // The partial folder lies inside the target folder, so the later moves are renames on one
        // volume; MoveFileExW without MOVEFILE_COPY_ALLOWED does not move files across volumes.
        const std::string path = joined(folder, name);
        const std::wstring widePath = wide(path);
        if (widePath.empty()) {
            error = lastError();
            return false;
        }
        if (CreateDirectoryW(widePath.c_str(), nullptr)) {
            // Hidden, as a leading dot hides it elsewhere.
            SetFileAttributesW(widePath.c_str(), FILE_ATTRIBUTE_HIDDEN);
            m_folder = folder;
            m_partialFolder = path;
            m_partialFd = 1;
            return true;
        }
        // Only a name already taken is worth another try; other failures would just repeat.
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            error = lastError();
            return false;
        }
    }
    error = std::make_error_code(std::errc::file_exists);
    return false;
}

File AtomicFileSet::create(const std::string& finalPath, unsigned, std::error_code& error)
{
    const std::string folder = folderOf(finalPath);
    if (m_partialFd < 0) {
        if (!open(folder, error))
            return File();
    } else if (folder != m_folder) {
        error = std::make_error_code(std::errc::invalid_argument);
        return File();
    }
    // The count before the push is the new file's number: the first file is "0", the second "1".
    const std::wstring path = wide(joined(m_partialFolder, std::to_string(m_finalPaths.size())));
    if (path.empty()) {
        error = lastError();
        return File();
    }
    // CREATE_NEW fails on anything already there, a link included.
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = lastError();
        return File();
    }
    // Recorded only once the file exists, so a failed create leaves no gap in the numbering that
    // commit and abandon walk through.
    m_finalPaths.push_back(finalPath);
    return File::adopt(reinterpret_cast<File::Handle>(handle));
}

bool AtomicFileSet::commit(Replace replace, std::error_code& error, std::string* failedPath)
{
    if (m_partialFd < 0)
        return true;
    for (std::size_t i = 0; i < m_finalPaths.size(); ++i) {
        const std::string temporary = joined(m_partialFolder, std::to_string(i));
        const std::string target = joined(m_folder, leafOf(m_finalPaths[i]));
        if (moveFile(temporary, target, replace == Replace::Existing))
            continue;
        // Read before the moves back and abandon, whose own system calls can overwrite the last
        // error.
        error = lastError();
        if (failedPath != nullptr)
            *failedPath = m_finalPaths[i];
        // Without replacing, every name put in place so far was free before:
        // moving them back leaves the folder as it was.
        if (replace == Replace::Never) {
            // If file 2 fails, files 0 and 1 return to their numbers in the partial folder, where
            // abandon deletes them. With Replace::Existing the files already moved stay, since the
            // contents they replaced are gone.
            for (std::size_t j = 0; j < i; ++j)
                moveFile(joined(m_folder, leafOf(m_finalPaths[j])), joined(m_partialFolder, std::to_string(j)),
                         false);
        }
        abandon();
        return false;
    }
    removeFolderQuietly(m_partialFolder);
    m_partialFd = -1;
    return true;
}

// Does nothing when no partial folder is open, so the destructor may run it after a commit or an
// earlier abandon. Deleting a temporary that has already moved out fails without effect.
void AtomicFileSet::abandon()
{
    if (m_partialFd < 0)
        return;
    for (std::size_t i = 0; i < m_finalPaths.size(); ++i)
        removeQuietly(joined(m_partialFolder, std::to_string(i)));
    removeFolderQuietly(m_partialFolder);
    m_partialFd = -1;
}

bool writeFileAtomically(const std::string& path, std::string_view contents, unsigned mode,
                         AtomicFileSet::Replace replace, std::error_code& error)
{
    AtomicFileSet set;
    // Declared after the set and so destroyed before it: on an early return the handle closes
    // first, and the set's destructor can then delete the temporary, which was opened without
    // sharing deletion.
    File file = set.create(path, mode, error);
    if (!file.isOpen())
        return false;
    // The close is checked as well, and it must come before commit because the open handle would
    // block the rename.
    if (!file.write(contents.data(), static_cast<std::int64_t>(contents.size()), error) || !file.close(error))
        return false;
    return set.commit(replace, error);
}

void removeTemporariesOnSignals()
{
    // Windows sends no signals: the console control handler (Interrupt.h)
    // stops the run, which then abandons its set.
}

void ignoreFileSizeSignal()
{
    // Windows has no file-size signal: a full disk fails the write.
}

std::vector<std::string> partialLeftovers(const std::string& folder)
{
    std::vector<std::string> found;
    const std::wstring pattern = wide(joined(folder, std::string(PartialFolderPrefix) + "*"));
    if (pattern.empty())
        return found;
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileW(pattern.c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return found;
    do {
        // The pattern also matches plain files, and links to folders carry the directory attribute
        // too; only real folders are reported.
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
            (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
            found.push_back(joined(folder, win::utf8FromWide(entry.cFileName)));
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return found;
}

}  // namespace farrowdeck::platform
