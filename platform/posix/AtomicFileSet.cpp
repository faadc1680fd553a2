/*
 * Writes a group of files into one folder under temporary numbers and gives them their final names
 * together. The first create opens the folder and a private folder inside it; commit renames the
 * files out of there one by one, and abandon, which the destructor also calls, deletes what is
 * left. An open set takes a free slot in g_slots, the table that the signal handler walks to
 * remove temporaries before the process ends. That works only after removeTemporariesOnSignals has
 * installed the handler.
 */
#include "platform/AtomicFileSet.h"
#include "platform/SysCalls.h"
#include "platform/posix/TerminatingSignals.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <pthread.h>
#include <unistd.h>
#include <utility>

namespace farrowdeck::platform {
namespace {

std::error_code lastError()
{
    return {errno, std::system_category()};
}

// What a signal handler needs to take a set's temporaries away without
// allocating: the folders as descriptors, and how many temporaries there
// are (they are named "0", "1", ... inside the private folder).
struct Slot {
    // The handler reads the other fields only while this is nonzero, so open fills them first and
    // sets it last.
    volatile std::sig_atomic_t active = 0;
    volatile std::sig_atomic_t count = 0;
    int folderFd = -1;
    int partialFd = -1;
    char partialName[64] = {};
};

// A set opened while all eight slots are taken still works, but a signal does not remove its
// temporaries.
constexpr int SlotCount = 8;
Slot g_slots[SlotCount];

// Writes `value` in decimal into `out` (at least 21 bytes); async-signal-safe.
void decimal(long value, char* out)
{
    char reversed[24];
    int n = 0;
    do {
        reversed[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int i = 0; i < n; ++i)
        out[i] = reversed[n - 1 - i];
    out[n] = '\0';
}

// Runs inside a signal handler, so it keeps to descriptors and fixed buffers. A number without a
// file just makes unlinkat fail; the folder goes last because it has to be empty.
void removeSlotFiles(const Slot& slot)
{
    char name[24];
    for (long i = 0; i < slot.count; ++i) {
        decimal(i, name);
        ::unlinkat(slot.partialFd, name, 0);
    }
    ::unlinkat(slot.folderFd, slot.partialName, AT_REMOVEDIR);
}

extern "C" void onTerminatingSignal(int signal)
{
    for (Slot& slot : g_slots) {
        if (slot.active)
            removeSlotFiles(slot);
    }
    // The handler was installed with SA_RESETHAND: this ends the process
    // the way the signal would have.
    ::raise(signal);
}

// The text before the last slash: "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".", the
// current folder.
std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string leafOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A fresh private folder inside `folderFd`; returns its name, empty on a
// failure.
std::string makePartialFolder(int folderFd, std::error_code& error)
{
    static const char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[8];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
            error = lastError();
            return {};
        }
        std::string name = PartialFolderPrefix;
        // sizeof counts the closing null, so the divisor is 62; a byte of 200 picks index 14, the
        // letter o.
        for (unsigned char byte : random)
            name.push_back(Letters[byte % (sizeof Letters - 1)]);
        if (::mkdirat(folderFd, name.c_str(), 0700) == 0)
            return name;
        if (errno != EEXIST) {
            error = lastError();
            return {};
        }
    }
    error = std::make_error_code(std::errc::file_exists);
    return {};
}

using sys::renameNoReplace;

// Keeps the terminating signals away while the set's names change, so a
// signal cannot leave half a set under final names.
class SignalBlock {
public:
    // The old mask is kept for the destructor to restore; a signal that came meanwhile is
    // delivered then, unless it was blocked before.
    SignalBlock()
    {
        sigset_t set;
        sigemptyset(&set);
        for (int signal : sys::TerminatingSignals)
            sigaddset(&set, signal);
        ::pthread_sigmask(SIG_BLOCK, &set, &m_saved);
    }
    ~SignalBlock() { ::pthread_sigmask(SIG_SETMASK, &m_saved, nullptr); }
    SignalBlock(const SignalBlock&) = delete;
    SignalBlock& operator=(const SignalBlock&) = delete;

private:
    sigset_t m_saved;
};

}  // namespace

AtomicFileSet::~AtomicFileSet()
{
    abandon();
}

bool AtomicFileSet::open(const std::string& folder, std::error_code& error)
{
    m_folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_folderFd < 0) {
        error = lastError();
        return false;
    }
    const std::string name = makePartialFolder(m_folderFd, error);
    if (name.empty()) {
        ::close(std::exchange(m_folderFd, -1));
        return false;
    }
    // O_NOFOLLOW refuses a symbolic link put under the new folder's name since mkdirat.
    m_partialFd = ::openat(m_folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (m_partialFd < 0) {
        error = lastError();
        ::unlinkat(m_folderFd, name.c_str(), AT_REMOVEDIR);
        ::close(std::exchange(m_folderFd, -1));
        return false;
    }
    m_folder = folder;
    m_partialFolder = (folder == "/" ? "" : folder) + "/" + name;
    for (int i = 0; i < SlotCount; ++i) {
        Slot& slot = g_slots[i];
        if (slot.active)
            continue;
        slot.count = 0;
        slot.folderFd = m_folderFd;
        slot.partialFd = m_partialFd;
        std::snprintf(slot.partialName, sizeof slot.partialName, "%s", name.c_str());
        slot.active = 1;
        m_slot = i;
        break;
    }
    return true;
}

File AtomicFileSet::create(const std::string& finalPath, unsigned mode, std::error_code& error)
{
    const std::string folder = folderOf(finalPath);
    if (m_folderFd < 0) {
        if (!open(folder, error))
            return File();
    } else if (folder != m_folder) {
        // One set serves one folder, since commit renames into the single m_folderFd. The texts
        // are compared, not the folders: after "/tmp/x", the path "/tmp//y" gives "/tmp/" and is
        // refused.
        error = std::make_error_code(std::errc::invalid_argument);
        return File();
    }
    // The number is also the index in m_finalPaths, by which commit pairs a temporary with its
    // final name. A failed openat pushes nothing, so the next call takes the same number again.
    const std::string name = std::to_string(m_finalPaths.size());
    // Counted before the file exists, so a signal in between still finds it.
    if (m_slot >= 0)
        g_slots[m_slot].count = static_cast<std::sig_atomic_t>(m_finalPaths.size() + 1);
    const int fd = ::openat(m_partialFd, name.c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        error = lastError();
        return File();
    }
    m_finalPaths.push_back(finalPath);
    return File::adopt(fd);
}

bool AtomicFileSet::commit(Replace replace, std::error_code& error, std::string* failedPath)
{
    // Nothing is open when no file was created or the set is already committed or abandoned; that
    // counts as success.
    if (m_partialFd < 0)
        return true;
    const SignalBlock block;
    for (std::size_t i = 0; i < m_finalPaths.size(); ++i) {
        const std::string name = std::to_string(i);
        const std::string leaf = leafOf(m_finalPaths[i]);
        const int result =
            replace == Replace::Never
                ? renameNoReplace(m_partialFd, name.c_str(), m_folderFd, leaf.c_str())
                : ::renameat(m_partialFd, name.c_str(), m_folderFd, leaf.c_str());
        if (result == 0)
            continue;
        error = lastError();
        if (failedPath != nullptr)
            *failedPath = m_finalPaths[i];
        // Without replacing, every name put in place so far was free before:
        // taking them away leaves the folder as it was.
        if (replace == Replace::Never) {
            // If the rename at i = 2 fails, final names 0 and 1 are removed here, and abandon
            // deletes the temporaries from 2 on.
            for (std::size_t j = 0; j < i; ++j)
                ::unlinkat(m_folderFd, leafOf(m_finalPaths[j]).c_str(), 0);
        }
        abandon();
        return false;
    }
    ::unlinkat(m_folderFd, m_partialFolder.substr(m_partialFolder.rfind('/') + 1).c_str(), AT_REMOVEDIR);
    // The slot is given up before the descriptors are closed, because their numbers may then be
    // reused for other files.
    if (m_slot >= 0)
        g_slots[m_slot].active = 0;
    m_slot = -1;
    ::close(std::exchange(m_partialFd, -1));
    ::close(std::exchange(m_folderFd, -1));
    return true;
}

void AtomicFileSet::abandon()
{
    // Makes a repeated call harmless, such as the destructor's after a commit.
    if (m_partialFd < 0)
        return;
    if (m_slot >= 0) {
        g_slots[m_slot].active = 0;
        m_slot = -1;
    }
    for (std::size_t i = 0; i < m_finalPaths.size(); ++i)
        ::unlinkat(m_partialFd, std::to_string(i).c_str(), 0);
    ::unlinkat(m_folderFd, m_partialFolder.substr(m_partialFolder.rfind('/') + 1).c_str(), AT_REMOVEDIR);
    ::close(std::exchange(m_partialFd, -1));
    ::close(std::exchange(m_folderFd, -1));
}

bool writeFileAtomically(const std::string& path, std::string_view contents, unsigned mode,
                         AtomicFileSet::Replace replace, std::error_code& error)
{
    // An early return below runs the set's destructor, which removes the temporary and leaves the
    // path as it was.
    AtomicFileSet set;
    File file = set.create(path, mode, error);
    if (!file.isOpen())
        return false;
    // Closed before the commit, so an error reported only at close still keeps the file from its
    // final name.
    if (!file.write(contents.data(), static_cast<std::int64_t>(contents.size()), error) ||
        !file.close(error))
        return false;
    return set.commit(replace, error);
}

void removeTemporariesOnSignals()
{
    for (int signal : sys::TerminatingSignals) {
        struct sigaction current {};
        ::sigaction(signal, nullptr, &current);
        // An ignored signal (nohup) stays ignored; a program's own handler
        // stays its own.
        if (current.sa_handler != SIG_DFL)
            continue;
        struct sigaction action {};
        action.sa_handler = onTerminatingSignal;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

// With the signal ignored, a write past the file size limit fails with EFBIG instead of ending the
// program.
void ignoreFileSizeSignal()
{
    ::signal(SIGXFSZ, SIG_IGN);
}

// Goes by name and kind alone, so the folder of a set still being written is listed too. A folder
// that cannot be opened gives an empty list.
std::vector<std::string> partialLeftovers(const std::string& folder)
{
    std::vector<std::string> found;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return found;
    const std::size_t prefixLength = std::strlen(PartialFolderPrefix);
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, PartialFolderPrefix, prefixLength) != 0)
            continue;
        const std::string path = (folder == "/" ? "" : folder) + "/" + entry->d_name;
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            found.push_back(path);
    }
    ::closedir(dir);
    return found;
}

}  // namespace farrowdeck::platform
