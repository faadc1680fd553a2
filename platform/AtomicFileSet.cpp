// The commit protocol of docs/commit-protocol.md, written once for every
// system over the primitives of platform/CommitPrimitives.h.

#include "platform/AtomicFileSet.h"
#include "platform/CommitPrimitives.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace farrowdeck::platform {
namespace {

using commit::EntryKind;
using commit::Folder;
using commit::Identity;
using commit::NoFolder;

constexpr const char* PlanName = io::CommitPlanName;
constexpr char PlanDraftName[] = "plan.tmp";
constexpr char PlanMagic[] = "farrowdeck-commit-plan 1";
constexpr char OldPrefix[] = "old.";
// How many new files a set keeps open until its commit ended (their
// identities cannot be given to another file meanwhile); past that the
// birth stamp alone tells a replaced file apart.
constexpr std::size_t MaxHolds = 128;

// Paths as the system writes them: Windows also takes "/" (and the
// protocol's own names never hold a separator).
#ifdef _WIN32
constexpr char Separators[] = "\\/";
constexpr char Separator = '\\';
#else
constexpr char Separators[] = "/";
constexpr char Separator = '/';
#endif

std::string folderOf(const std::string& path)
{
    const auto slash = path.find_last_of(Separators);
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string leafOf(const std::string& path)
{
    const auto slash = path.find_last_of(Separators);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "folder/name" with one separator, whether or not `folder` ends in one.
std::string joinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return std::strchr(Separators, folder.back()) != nullptr ? folder + name : folder + Separator + name;
}

std::string newName(std::size_t k)
{
    return std::to_string(k);
}

std::string oldName(std::size_t k)
{
    return OldPrefix + std::to_string(k);
}

// Counts the steps that change the folder: the test hooks stop or watch
// there, and the stop variable stops the process after its step.
class Steps {
public:
    Steps()
    {
        const std::string stop = commit::environmentValue(StopCommitVariable);
        if (!stop.empty())
            m_stopAfter = std::atoi(stop.c_str());
    }

    void done(const std::string& what)
    {
        ++m_count;
        if (commitHooks().afterStep)
            commitHooks().afterStep(m_count, what);
        if (m_count == m_stopAfter) {
            std::fprintf(stderr, "farrowdeck: test stop after commit step %d (%s)\n", m_count, what.c_str());
            std::fflush(stderr);
            commit::stopForTest();
        }
    }

private:
    int m_count = 0;
    int m_stopAfter = -1;
};

// Every rename of the protocol goes through here, so that a test can make
// the n-th one fail.
bool renameEntry(bool replace, Folder from, const std::string& fromName, Folder to, const std::string& toName,
                 std::error_code& error)
{
    CommitHooks& hooks = commitHooks();
    if (hooks.failRenameIn > 0 && --hooks.failRenameIn == 0) {
        error = hooks.failWith;
        return false;
    }
    return replace ? commit::renameReplace(from, fromName, to, toName, error)
                   : commit::renameNoReplace(from, fromName, to, toName, error);
}

// A fresh private folder inside `folder`, its name carrying the owner's
// process id; returns its name, empty on a failure.
std::string makePartialFolder(Folder folder, std::error_code& error)
{
    static const char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static unsigned long long counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Not a secret: only a name that no other run is likely to pick.
        unsigned long long seed = static_cast<unsigned long long>(commit::processId()) * 0x9E3779B97F4A7C15ull ^
                                  (++counter * 0xBF58476D1CE4E5B9ull) ^
                                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(&seed));
        std::string name = PartialFolderPrefix + std::to_string(commit::processId()) + "-";
        for (int i = 0; i < 8; ++i) {
            seed ^= seed >> 29;
            seed *= 0x94D049BB133111EBull;
            seed ^= seed >> 32;
            name.push_back(Letters[seed % (sizeof Letters - 1)]);
        }
        if (commit::makePrivateFolder(folder, name, error))
            return name;
        if (error != std::errc::file_exists)
            return {};
    }
    error = std::make_error_code(std::errc::file_exists);
    return {};
}

// ---- The plan ---------------------------------------------------------------

// What a commit is about to do, written into the private folder before
// its first rename: whether it replaces, how many new files it has, and
// every final name with the identity of the new file that goes there.
struct Plan {
    bool replace = false;
    std::size_t newCount = 0;
    std::vector<std::string> leaves;    // final names in the output folder
    std::vector<Identity> identities;   // of the new files (the first newCount)
};

std::string planText(const Plan& plan)
{
    std::string text = std::string(PlanMagic) + "\n";
    text += "replace " + std::to_string(plan.replace ? 1 : 0) + "\n";
    text += "new " + std::to_string(plan.newCount) + "\n";
    text += "names " + std::to_string(plan.leaves.size()) + "\n";
    for (std::size_t k = 0; k < plan.leaves.size(); ++k) {
        const Identity id = k < plan.newCount ? plan.identities[k] : Identity{};
        text += std::to_string(k) + " " + std::to_string(id.device) + " " + std::to_string(id.id) + " " +
                std::to_string(id.stamp) + " " + std::to_string(plan.leaves[k].size()) + ":" + plan.leaves[k] +
                "\n";
    }
    text += "end\n";
    return text;
}

// Reads a number from `text` at `at`, then expects `after`.
bool readNumber(const std::string& text, std::size_t& at, unsigned long long& value, char after)
{
    const std::size_t start = at;
    value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 20)
        value = value * 10 + static_cast<unsigned>(text[at++] - '0');
    if (at == start || at >= text.size() || text[at] != after)
        return false;
    ++at;
    return true;
}

bool readWord(const std::string& text, std::size_t& at, const std::string& word)
{
    if (text.compare(at, word.size(), word) != 0)
        return false;
    at += word.size();
    return true;
}

bool parsePlan(const std::string& text, Plan& plan)
{
    std::size_t at = 0;
    unsigned long long replace = 0;
    unsigned long long newCount = 0;
    unsigned long long names = 0;
    if (!readWord(text, at, std::string(PlanMagic) + "\nreplace ") || !readNumber(text, at, replace, '\n') ||
        !readWord(text, at, "new ") || !readNumber(text, at, newCount, '\n') || !readWord(text, at, "names ") ||
        !readNumber(text, at, names, '\n') || replace > 1 || newCount == 0 || newCount > names || names > 100000)
        return false;
    plan.replace = replace == 1;
    plan.newCount = static_cast<std::size_t>(newCount);
    for (unsigned long long k = 0; k < names; ++k) {
        unsigned long long index = 0;
        unsigned long long device = 0;
        unsigned long long id = 0;
        unsigned long long stamp = 0;
        unsigned long long length = 0;
        if (!readNumber(text, at, index, ' ') || index != k || !readNumber(text, at, device, ' ') ||
            !readNumber(text, at, id, ' ') || !readNumber(text, at, stamp, ' ') ||
            !readNumber(text, at, length, ':') || length == 0 ||
            length > text.size() - at)
            return false;
        std::string leaf = text.substr(at, static_cast<std::size_t>(length));
        at += static_cast<std::size_t>(length);
        if (at >= text.size() || text[at++] != '\n' || leaf == "." || leaf == ".." ||
            leaf.find_first_of(Separators) != std::string::npos || leaf.find('\0') != std::string::npos)
            return false;
        plan.leaves.push_back(std::move(leaf));
        if (k < newCount)
            plan.identities.push_back(Identity{device, id, stamp});
    }
    return text.compare(at, std::string::npos, "end\n") == 0;
}

bool writePlan(Folder partial, const Plan& plan, std::error_code& error)
{
    const std::string text = planText(plan);
    commit::removeEntry(partial, PlanDraftName, error);
    error.clear();
    File file = commit::createExclusive(partial, PlanDraftName, 0600, error);
    if (!file.isOpen())
        return false;
    if (!file.write(text.data(), static_cast<std::int64_t>(text.size()), error) || !file.close(error)) {
        commit::removeEntry(partial, PlanDraftName, error);
        return false;
    }
    // The plan appears whole or not at all.
    return renameEntry(true, partial, PlanDraftName, partial, PlanName, error);
}

bool readPlan(Folder partial, Plan& plan)
{
    std::error_code error;
    File file = commit::openFileForReading(partial, PlanName, error);
    if (!file.isOpen())
        return false;
    std::string text(1 << 16, '\0');
    std::string all;
    for (;;) {
        const std::int64_t got = file.read(text.data(), static_cast<std::int64_t>(text.size()), error);
        if (got < 0)
            return false;
        all.append(text.data(), static_cast<std::size_t>(got));
        if (got < static_cast<std::int64_t>(text.size()))
            break;
        if (all.size() > (std::size_t{64} << 20))
            return false;
    }
    return parsePlan(all, plan);
}

bool isNewFile(Folder folder, const std::string& name, const Identity& expected)
{
    Identity found;
    std::error_code error;
    const EntryKind kind = commit::entryAt(folder, name, found, error);
    return kind != EntryKind::Missing && kind != EntryKind::Folder && !error && found == expected;
}

bool exists(Folder folder, const std::string& name)
{
    Identity ignored;
    std::error_code error;
    return commit::entryAt(folder, name, ignored, error) != EntryKind::Missing || error;
}

// Takes the new file `k` back from its final name into the private folder
// when that name still holds the very file the commit put there. Returns
// false when a file of ours is still under the final name afterwards.
bool takeBack(Folder folder, Folder partial, const Plan& plan, std::size_t k, Steps& steps, bool& foreign,
              std::error_code& error)
{
    foreign = false;
    const std::string& leaf = plan.leaves[k];
    if (!isNewFile(folder, leaf, plan.identities[k])) {
        foreign = exists(folder, leaf);
        return true;
    }
    if (!renameEntry(false, folder, leaf, partial, newName(k), error))
        return false;
    // The name may have changed hands between the look and the rename: what
    // came in is checked again, and given back if it is not ours.
    if (!isNewFile(partial, newName(k), plan.identities[k])) {
        std::error_code ignored;
        renameEntry(false, partial, newName(k), folder, leaf, ignored);
        foreign = true;
    }
    steps.done("took back new " + leaf);
    return true;
}

}  // namespace

CommitHooks& commitHooks()
{
    static CommitHooks hooks;
    return hooks;
}

// ---- AtomicFileSet ------------------------------------------------------------

AtomicFileSet::~AtomicFileSet()
{
    abandon();
}

bool AtomicFileSet::open(const std::string& folder, std::error_code& error)
{
    m_folder = commit::openFolder(folder, error);
    if (m_folder == NoFolder)
        return false;
    const std::string name = makePartialFolder(m_folder, error);
    if (name.empty()) {
        commit::closeFolder(std::exchange(m_folder, NoFolder));
        return false;
    }
    m_partial = commit::openChildFolder(m_folder, name, error);
    if (m_partial == NoFolder) {
        std::error_code ignored;
        commit::removeEmptyFolder(m_folder, name, ignored);
        commit::closeFolder(std::exchange(m_folder, NoFolder));
        return false;
    }
    commit::holdFolder(m_partial);
    m_folderPath = folder;
    m_partialName = name;
    m_partialFolder = joinPath(folder, name);
    m_slot = commit::watchTemporaries(m_folder, m_partial, name);
    return true;
}

File AtomicFileSet::create(const std::string& finalPath, unsigned mode, std::error_code& error)
{
    const std::string folder = folderOf(finalPath);
    if (m_folder == NoFolder) {
        if (!m_partialFolder.empty()) {
            // Committed or abandoned: a set is written once.
            error = std::make_error_code(std::errc::invalid_argument);
            return File();
        }
        if (!open(folder, error))
            return File();
    } else if (folder != m_folderPath) {
        error = std::make_error_code(std::errc::invalid_argument);
        return File();
    }
    // Counted before the file exists, so a signal in between still finds it.
    commit::setTemporaryCount(m_slot, static_cast<int>(m_finalPaths.size() + 1));
    File file = commit::createExclusive(m_partial, newName(m_finalPaths.size()), mode, error);
    if (!file.isOpen())
        return File();
    Identity identity;
    if (!commit::identityOf(file, identity, error)) {
        std::error_code ignored;
        commit::removeEntry(m_partial, newName(m_finalPaths.size()), ignored);
        return File();
    }
    m_finalPaths.push_back(finalPath);
    m_identities.push_back({identity.device, identity.id, identity.stamp});
    if (m_holds.size() < MaxHolds)
        m_holds.push_back(commit::holdFile(file));
    return file;
}

std::string AtomicFileSet::temporaryPath(std::size_t index) const
{
    return joinPath(m_partialFolder, newName(index));
}

void AtomicFileSet::alsoReplace(const std::string& finalPath)
{
    if (std::find(m_extraPaths.begin(), m_extraPaths.end(), finalPath) == m_extraPaths.end())
        m_extraPaths.push_back(finalPath);
}

bool AtomicFileSet::commit(Replace replace, std::error_code& error, std::string* failedPath)
{
    CommitFailure failure;
    if (commit(replace, failure))
        return true;
    error = failure.error;
    if (failedPath != nullptr)
        *failedPath = failure.failedPath;
    return false;
}

bool AtomicFileSet::commit(Replace replace, CommitFailure& failure, CommitNotes* notes)
{
    failure = CommitFailure();
    if (m_partial == NoFolder)
        return true;
    const commit::DeferTerminationSignals defer;
    Steps steps;
    const bool replacing = replace == Replace::Existing;

    Plan plan;
    plan.replace = replacing;
    plan.newCount = m_finalPaths.size();
    for (std::size_t k = 0; k < m_finalPaths.size(); ++k) {
        plan.leaves.push_back(leafOf(m_finalPaths[k]));
        plan.identities.push_back(Identity{m_identities[k].device, m_identities[k].id, m_identities[k].stamp});
    }
    if (replacing) {
        for (const std::string& path : m_extraPaths) {
            if (folderOf(path) == m_folderPath &&
                std::find(m_finalPaths.begin(), m_finalPaths.end(), path) == m_finalPaths.end())
                plan.leaves.push_back(leafOf(path));
        }
    }
    const auto pathOf = [&](std::size_t k) { return joinPath(m_folderPath, plan.leaves[k]); };

    // One file and nothing else to replace: one rename, which replaces in
    // one step when allowed, is the whole commit.
    if (plan.newCount == 1 && plan.leaves.size() == 1) {
        if (!renameEntry(replacing, m_partial, newName(0), m_folder, plan.leaves[0], failure.error)) {
            failure.failedPath = pathOf(0);
            abandon();
            return false;
        }
        steps.done("placed new " + plan.leaves[0]);
        std::error_code ignored;
        if (commit::removeEmptyFolder(m_folder, m_partialName, ignored))
            steps.done("removed the private folder");
        release();
        return true;
    }

    if (!writePlan(m_partial, plan, failure.error)) {
        failure.failedPath = joinPath(m_partialFolder, PlanName);
        abandon();
        return false;
    }
    steps.done("wrote the plan");

    std::vector<bool> aside(plan.leaves.size(), false);
    std::vector<bool> placed(plan.newCount, false);
    bool failed = false;
    std::size_t failedAt = 0;

    // 1. The old set's files go aside, file 0 first: from the first rename
    // on, no file 0 stands beside files of another set.
    if (replacing) {
        for (std::size_t k = 0; k < plan.leaves.size() && !failed; ++k) {
            Identity found;
            const EntryKind kind = commit::entryAt(m_folder, plan.leaves[k], found, failure.error);
            if (failure.error) {
                failed = true;
            } else if (kind == EntryKind::Missing) {
                continue;
            } else if (kind == EntryKind::Folder) {
                failure.error = std::make_error_code(std::errc::is_a_directory);
                failed = true;
            } else if (!renameEntry(false, m_folder, plan.leaves[k], m_partial, oldName(k), failure.error)) {
                failed = true;
            } else {
                aside[k] = true;
                steps.done("moved old " + plan.leaves[k] + " aside");
            }
            if (failed) {
                failedAt = k;
                failure.movingAside = true;
            }
        }
    }
    // 2. The new files into place, file 0 last: it makes the set.
    for (std::size_t i = 1; i <= plan.newCount && !failed; ++i) {
        const std::size_t k = i % plan.newCount;
        if (!renameEntry(false, m_partial, newName(k), m_folder, plan.leaves[k], failure.error)) {
            failed = true;
            failedAt = k;
        } else {
            placed[k] = true;
            steps.done("placed new " + plan.leaves[k]);
        }
    }

    if (!failed) {
        // 3. The new set stands: the old files and the plan go.
        bool clean = true;
        for (std::size_t k = 0; k < plan.leaves.size(); ++k) {
            if (!aside[k])
                continue;
            std::error_code ignored;
            if (commit::removeEntry(m_partial, oldName(k), ignored))
                steps.done("removed old " + plan.leaves[k]);
            else
                clean = false;
        }
        if (clean) {
            std::error_code ignored;
            if (commit::removeEntry(m_partial, PlanName, ignored))
                steps.done("removed the plan");
            if (commit::removeEmptyFolder(m_folder, m_partialName, ignored))
                steps.done("removed the private folder");
            else
                clean = false;
        }
        if (!clean && notes != nullptr)
            notes->keptFolder = m_partialFolder;
        release();
        return true;
    }

    // Undo: the new files come back (only the very files this commit put
    // there), then the old ones go back, file 0 last, and only when every
    // other name is the old set's again.
    failure.failedPath = pathOf(failedAt);
    bool blocked = false;
    for (std::size_t i = plan.newCount; i-- > 0;) {
        if (!placed[i])
            continue;
        bool foreign = false;
        std::error_code error;
        if (!takeBack(m_folder, m_partial, plan, i, steps, foreign, error)) {
            failure.newLeftInPlace.push_back(pathOf(i));
            blocked = true;
        } else if (foreign) {
            failure.foreign.push_back(pathOf(i));
        }
    }
    bool anyAside = false;
    for (std::size_t i = 1; i <= plan.leaves.size(); ++i) {
        const std::size_t k = i % plan.leaves.size();
        if (!aside[k])
            continue;
        anyAside = true;
        std::error_code error;
        if (k == 0 && blocked) {
            failure.stranded.push_back(
                {pathOf(k), joinPath(m_partialFolder, oldName(k)),
                 std::make_error_code(std::errc::operation_canceled)});
            continue;
        }
        if (renameEntry(false, m_partial, oldName(k), m_folder, plan.leaves[k], error)) {
            steps.done("put old " + plan.leaves[k] + " back");
        } else {
            failure.stranded.push_back({pathOf(k), joinPath(m_partialFolder, oldName(k)), error});
            blocked = true;
        }
    }
    if (failure.stranded.empty() && failure.newLeftInPlace.empty()) {
        std::error_code ignored;
        commit::removeEntry(m_partial, PlanName, ignored);
        failure.state = anyAside ? CommitState::OldRestored : CommitState::Unchanged;
        abandon();
        return false;
    }
    // Kept as it is, plan and all, for the next run to restore or finish.
    failure.state = CommitState::Stranded;
    release();
    return false;
}

void AtomicFileSet::releaseHolds()
{
    for (const std::intptr_t hold : m_holds)
        commit::releaseHold(hold);
    m_holds.clear();
}

void AtomicFileSet::release()
{
    releaseHolds();
    commit::unwatchTemporaries(m_slot);
    m_slot = -1;
    if (m_partial != NoFolder)
        commit::closeFolder(std::exchange(m_partial, NoFolder));
    if (m_folder != NoFolder)
        commit::closeFolder(std::exchange(m_folder, NoFolder));
}

void AtomicFileSet::abandon()
{
    if (m_partial == NoFolder)
        return;
    commit::unwatchTemporaries(m_slot);
    m_slot = -1;
    std::error_code ignored;
    for (std::size_t k = 0; k < m_finalPaths.size(); ++k)
        commit::removeEntry(m_partial, newName(k), ignored);
    commit::removeEntry(m_partial, PlanDraftName, ignored);
    commit::removeEmptyFolder(m_folder, m_partialName, ignored);
    release();
}

bool writeFileAtomically(const std::string& path, std::string_view contents, unsigned mode,
                         AtomicFileSet::Replace replace, std::error_code& error)
{
    AtomicFileSet set;
    File file = set.create(path, mode, error);
    if (!file.isOpen())
        return false;
    if (!file.write(contents.data(), static_cast<std::int64_t>(contents.size()), error) ||
        !file.close(error))
        return false;
    return set.commit(replace, error);
}

// ---- SetNameLock --------------------------------------------------------------

std::string lockFileName(const std::string& file0Name)
{
    // FNV-1a: the lock file's name stays short whatever the set's name.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : file0Name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return std::string(LockFilePrefix) + hex;
}

SetNameLock::~SetNameLock()
{
    release();
}

bool SetNameLock::acquire(const std::string& file0Path, std::error_code& error, long* holder)
{
    release();
    const std::string folder = folderOf(file0Path);
    m_folder = commit::openFolder(folder, error);
    if (m_folder == NoFolder)
        return false;
    m_name = lockFileName(leafOf(file0Path));
    m_lockPath = joinPath(folder, m_name);
    commit::LockHandle handle = commit::NoLock;
    if (!commit::lockName(m_folder, m_name, &handle, holder, error)) {
        commit::closeFolder(std::exchange(m_folder, NoFolder));
        return false;
    }
    m_handle = handle;
    m_held = true;
    if (m_handle != commit::NoLock)
        commit::watchLock(m_folder, m_name, true);
    return true;
}

void SetNameLock::release()
{
    if (m_held && m_handle != commit::NoLock) {
        commit::watchLock(m_folder, m_name, false);
        commit::unlockName(m_folder, m_name, m_handle);
    }
    m_held = false;
    m_handle = commit::NoLock;
    if (m_folder != NoFolder)
        commit::closeFolder(std::exchange(m_folder, NoFolder));
}

// ---- Private folders: what they hold, and recovery ---------------------------------

namespace {

long pidFromName(const std::string& name)
{
    const std::size_t prefix = std::strlen(PartialFolderPrefix);
    long pid = 0;
    std::size_t at = prefix;
    while (at < name.size() && name[at] >= '0' && name[at] <= '9' && at - prefix < 10)
        pid = pid * 10 + (name[at++] - '0');
    return at > prefix && at < name.size() && name[at] == '-' ? pid : 0;
}

// Where each of a plan's files is now.
struct Whereabouts {
    std::vector<bool> newInFolder;  // new file k still in the private folder
    std::vector<bool> newInPlace;   // new file k under its final name
    std::vector<bool> oldAside;     // an old file for name k in the private folder
};

Whereabouts locate(Folder folder, Folder partial, const Plan& plan)
{
    Whereabouts where;
    where.oldAside.resize(plan.leaves.size());
    for (std::size_t k = 0; k < plan.newCount; ++k) {
        where.newInFolder.push_back(isNewFile(partial, newName(k), plan.identities[k]));
        where.newInPlace.push_back(isNewFile(folder, plan.leaves[k], plan.identities[k]));
    }
    for (std::size_t k = 0; k < plan.leaves.size(); ++k)
        where.oldAside[k] = exists(partial, oldName(k));
    return where;
}

}  // namespace

std::vector<PartialFolder> partialFolders(const std::string& folderPath)
{
    std::vector<PartialFolder> found;
    std::error_code error;
    const Folder folder = commit::openFolder(folderPath, error);
    if (folder == NoFolder)
        return found;
    std::vector<std::string> names = commit::listFolder(folder);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (name.compare(0, std::strlen(PartialFolderPrefix), PartialFolderPrefix) != 0)
            continue;
        Identity ignored;
        if (commit::entryAt(folder, name, ignored, error) != EntryKind::Folder) {
            error.clear();
            continue;
        }
        PartialFolder partial;
        partial.path = joinPath(folderPath, name);
        partial.pid = pidFromName(name);
        partial.ownerAlive = (partial.pid > 0 && commit::processAlive(partial.pid)) || commit::folderHeld(folder, name);
        const Folder inside = commit::openChildFolder(folder, name, error);
        if (inside == NoFolder) {
            error.clear();
            partial.kind = PartialFolder::Kind::Unreadable;
            found.push_back(partial);
            continue;
        }
        Plan plan;
        if (!exists(inside, PlanName)) {
            partial.kind = PartialFolder::Kind::Temporaries;
        } else if (!readPlan(inside, plan)) {
            partial.kind = PartialFolder::Kind::Unreadable;
        } else {
            partial.kind = PartialFolder::Kind::Commit;
            partial.replacing = plan.replace;
            for (const std::string& leaf : plan.leaves)
                partial.finalPaths.push_back(joinPath(folderPath, leaf));
            const Whereabouts where = locate(folder, inside, plan);
            bool anyMoved = false;
            for (std::size_t k = 0; k < plan.leaves.size(); ++k) {
                if (where.oldAside[k]) {
                    partial.oldAside.push_back(partial.finalPaths[k]);
                    anyMoved = true;
                }
            }
            for (std::size_t k = 0; k < plan.newCount; ++k)
                anyMoved = anyMoved || where.newInPlace[k];
            partial.stage = where.newInPlace[0] ? PartialFolder::Stage::NewInPlace
                            : anyMoved          ? PartialFolder::Stage::Midway
                                                : PartialFolder::Stage::NotStarted;
        }
        commit::closeFolder(inside);
        found.push_back(partial);
    }
    commit::closeFolder(folder);
    return found;
}

std::vector<std::string> partialLeftovers(const std::string& folder)
{
    std::vector<std::string> leftovers;
    for (const PartialFolder& partial : partialFolders(folder)) {
        if (!partial.ownerAlive && partial.kind == PartialFolder::Kind::Temporaries)
            leftovers.push_back(partial.path);
    }
    return leftovers;
}

bool removeEmptyPartialFolder(const PartialFolder& partial)
{
    if (partial.ownerAlive)
        return false;
    std::error_code error;
    const Folder folder = commit::openFolder(folderOf(partial.path), error);
    if (folder == NoFolder)
        return false;
    const bool removed = commit::removeEmptyFolder(folder, leafOf(partial.path), error);
    commit::closeFolder(folder);
    return removed;
}

std::string describePartialFolder(const PartialFolder& partial)
{
    const std::string owner =
        partial.pid > 0 ? "an interrupted pack (process " + std::to_string(partial.pid) + ")" : "an interrupted pack";
    const std::string set = leafOf(partial.file0Path());
    switch (partial.kind) {
    case PartialFolder::Kind::Temporaries:
        return partial.path + " was left by " + owner + "; it holds no complete set and can be removed";
    case PartialFolder::Kind::Unreadable:
        return partial.path + " was left by " + owner + "; what it holds cannot be read";
    case PartialFolder::Kind::Commit:
        break;
    }
    switch (partial.stage) {
    case PartialFolder::Stage::NotStarted:
        return partial.path + " holds a complete new set of " + set + " that " + owner +
               " never put in place" + (partial.replacing ? "; the old set is still in place" : "");
    case PartialFolder::Stage::Midway:
        if (!partial.oldAside.empty())
            return partial.path + " holds the old set of " + set + ", set aside by " + owner +
                   ", and the rest of its new set: neither set is whole under its names";
        return partial.path + " holds the rest of a new set of " + set + " that " + owner +
               " left half in place: no set is whole under its names";
    case PartialFolder::Stage::NewInPlace:
        if (!partial.oldAside.empty())
            return partial.path + " holds the old set of " + set + ", replaced by " + owner +
                   " that did not get to remove it; the new set is in place";
        return partial.path + " was left by " + owner + " after it put the new set of " + set +
               " in place; it holds nothing more";
    }
    return partial.path;
}

bool recoverPartialFolder(const PartialFolder& partial, Recovery how, std::string& problem)
{
    problem.clear();
    if (partial.ownerAlive) {
        problem = partial.path + " belongs to a pack that is still running";
        return false;
    }
    const std::string folderPath = folderOf(partial.path);
    const std::string name = leafOf(partial.path);
    std::error_code error;
    const Folder folder = commit::openFolder(folderPath, error);
    if (folder == NoFolder) {
        problem = "cannot open " + folderPath + " (" + error.message() + ")";
        return false;
    }
    const Folder inside = commit::openChildFolder(folder, name, error);
    if (inside == NoFolder) {
        problem = "cannot open " + partial.path + " (" + error.message() + ")";
        commit::closeFolder(folder);
        return false;
    }
    struct Close {
        Folder a, b;
        ~Close()
        {
            commit::closeFolder(b);
            commit::closeFolder(a);
        }
    } close{folder, inside};
    Plan plan;
    if (!readPlan(inside, plan)) {
        problem = "the plan in " + partial.path + " cannot be read";
        return false;
    }
    const commit::DeferTerminationSignals defer;
    Steps steps;
    const auto failAt = [&](const std::string& what, std::size_t k, const std::error_code& why) {
        problem = what + " " + joinPath(folderPath, plan.leaves[k]) + " (" + why.message() + "); " + partial.path +
                  " is kept as it is";
        return false;
    };
    const auto here = [&](std::size_t k) { return joinPath(folderPath, plan.leaves[k]); };

    if (how == Recovery::Restore && isNewFile(folder, plan.leaves[0], plan.identities[0])) {
        // Past the commit point the old set may be partly removed already:
        // only going forward is safe.
        problem = "the new set of " + plan.leaves[0] + " is in place already: it can only be finished";
        return false;
    }
    if (how == Recovery::Restore) {
        // The new set goes first, file 0 first, then the old files come
        // back, file 0 last.
        for (std::size_t k = 0; k < plan.newCount; ++k) {
            bool foreign = false;
            if (!takeBack(folder, inside, plan, k, steps, foreign, error))
                return failAt("cannot take back", k, error);
        }
        for (std::size_t i = 1; i <= plan.leaves.size(); ++i) {
            const std::size_t k = i % plan.leaves.size();
            if (!exists(inside, oldName(k)))
                continue;
            if (!renameEntry(false, inside, oldName(k), folder, plan.leaves[k], error)) {
                if (error == std::errc::file_exists)
                    problem = "cannot put back " + here(k) + ": a file of that name is there now; the old file is " +
                              joinPath(partial.path, oldName(k));
                else
                    failAt("cannot put back", k, error);
                return false;
            }
            steps.done("put old " + plan.leaves[k] + " back");
        }
        for (std::size_t k = 0; k < plan.newCount; ++k) {
            if (isNewFile(inside, newName(k), plan.identities[k]) && commit::removeEntry(inside, newName(k), error))
                steps.done("removed new " + plan.leaves[k]);
        }
    } else {
        // Whatever of the old set is still in place goes aside, file 0
        // first; then the new files come in, file 0 last.
        if (plan.replace) {
            for (std::size_t k = 0; k < plan.leaves.size(); ++k) {
                if (k < plan.newCount && isNewFile(folder, plan.leaves[k], plan.identities[k]))
                    continue;
                Identity found;
                const EntryKind kind = commit::entryAt(folder, plan.leaves[k], found, error);
                if (kind == EntryKind::Missing)
                    continue;
                if (kind == EntryKind::Folder)
                    return failAt("cannot replace", k, std::make_error_code(std::errc::is_a_directory));
                if (exists(inside, oldName(k))) {
                    problem = "cannot finish: " + here(k) + " appeared after the pack was interrupted; " +
                              partial.path + " is kept as it is";
                    return false;
                }
                if (!renameEntry(false, folder, plan.leaves[k], inside, oldName(k), error))
                    return failAt("cannot move aside", k, error);
                steps.done("moved old " + plan.leaves[k] + " aside");
            }
        }
        for (std::size_t i = 1; i <= plan.newCount; ++i) {
            const std::size_t k = i % plan.newCount;
            if (isNewFile(folder, plan.leaves[k], plan.identities[k]))
                continue;
            if (!isNewFile(inside, newName(k), plan.identities[k])) {
                problem = "cannot finish: the new " + here(k) + " is neither in place nor in " + partial.path;
                return false;
            }
            if (!renameEntry(false, inside, newName(k), folder, plan.leaves[k], error))
                return failAt("cannot put in place", k, error);
            steps.done("placed new " + plan.leaves[k]);
        }
        for (std::size_t k = 0; k < plan.leaves.size(); ++k) {
            if (exists(inside, oldName(k)) && commit::removeEntry(inside, oldName(k), error))
                steps.done("removed old " + plan.leaves[k]);
        }
    }
    std::error_code ignored;
    commit::removeEntry(inside, PlanDraftName, ignored);
    if (commit::removeEntry(inside, PlanName, ignored))
        steps.done("removed the plan");
    if (!commit::removeEmptyFolder(folder, name, error)) {
        problem = "the set is whole, but " + partial.path + " could not be removed (" + error.message() + ")";
        return false;
    }
    steps.done("removed the private folder");
    return true;
}

}  // namespace farrowdeck::platform
