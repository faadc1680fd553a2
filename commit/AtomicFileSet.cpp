// The commit protocol of docs/commit-protocol.md, written once for every
// system over the primitives of platform/CommitPrimitives.h: putting a set
// in place, and the lock on a set's name.

#include "commit/AtomicFileSet.h"
#include "commit/CommitPlan.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace farrowdeck::platform {

using namespace commitplan;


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

// One commit: its plan, its counted steps, and which files it has moved
// so far (the undo goes by them).
struct AtomicFileSet::CommitRun {
    Steps steps;
    Plan plan;
    std::vector<bool> aside;   // old file k is in the private folder
    std::vector<bool> placed;  // new file k is under its final name
    std::size_t failedAt = 0;  // the final name the failed step was about
};

bool AtomicFileSet::commit(Replace replace, CommitFailure& failure, CommitNotes* notes)
{
    failure = CommitFailure();
    if (m_partial == NoFolder)
        return true;
    const commit::DeferTerminationSignals defer;
    CommitRun run;
    run.steps.begin();
    planCommit(run, replace == Replace::Existing);

    // One file and nothing else to replace: one rename, which replaces in
    // one step when allowed, is the whole commit.
    if (run.plan.newCount == 1 && run.plan.leaves.size() == 1)
        return placeAlone(run, failure);

    if (!writePlan(m_partial, run.plan, failure.error)) {
        failure.failedPath = joinPath(m_partialFolder, PlanName);
        abandon();
        return false;
    }
    run.steps.done("wrote the plan");

    run.aside.assign(run.plan.leaves.size(), false);
    run.placed.assign(run.plan.newCount, false);
    if (moveOldAside(run, failure) && placeNewFiles(run, failure)) {
        finishCommit(run, notes);
        return true;
    }
    return undoCommit(run, failure);
}

// Every final name with the identity of the new file that goes there, and
// when replacing, the other names of the old set.
void AtomicFileSet::planCommit(CommitRun& run, bool replacing) const
{
    Plan& plan = run.plan;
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
}

bool AtomicFileSet::placeAlone(CommitRun& run, CommitFailure& failure)
{
    const Plan& plan = run.plan;
    if (!renameEntry(plan.replace, m_partial, newName(0), m_folder, plan.leaves[0], failure.error)) {
        failure.failedPath = joinPath(m_folderPath, plan.leaves[0]);
        abandon();
        return false;
    }
    run.steps.done("placed new " + plan.leaves[0]);
    if (removePrivateFolder())
        run.steps.done("removed the private folder");
    release();
    return true;
}

// 1. The old set's files go aside, file 0 first: from the first rename on,
// no file 0 stands beside files of another set.
bool AtomicFileSet::moveOldAside(CommitRun& run, CommitFailure& failure)
{
    const Plan& plan = run.plan;
    if (!plan.replace)
        return true;
    for (std::size_t k = 0; k < plan.leaves.size(); ++k) {
        Identity found;
        const EntryKind kind = commit::entryAt(m_folder, plan.leaves[k], found, failure.error);
        bool failed = false;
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
            run.aside[k] = true;
            run.steps.done("moved old " + plan.leaves[k] + " aside");
        }
        if (failed) {
            run.failedAt = k;
            failure.movingAside = true;
            return false;
        }
    }
    return true;
}

// 2. The new files into place, file 0 last: it makes the set.
bool AtomicFileSet::placeNewFiles(CommitRun& run, CommitFailure& failure)
{
    const Plan& plan = run.plan;
    for (std::size_t i = 1; i <= plan.newCount; ++i) {
        const std::size_t k = i % plan.newCount;
        if (!renameEntry(false, m_partial, newName(k), m_folder, plan.leaves[k], failure.error)) {
            run.failedAt = k;
            return false;
        }
        run.placed[k] = true;
        run.steps.done("placed new " + plan.leaves[k]);
    }
    return true;
}

// 3. The new set stands: the old files and the plan go. A folder that
// cannot go is named in `notes`.
void AtomicFileSet::finishCommit(CommitRun& run, CommitNotes* notes)
{
    const Plan& plan = run.plan;
    bool clean = true;
    for (std::size_t k = 0; k < plan.leaves.size(); ++k) {
        if (!run.aside[k])
            continue;
        std::error_code ignored;
        if (commit::removeEntry(m_partial, oldName(k), ignored))
            run.steps.done("removed old " + plan.leaves[k]);
        else
            clean = false;
    }
    if (clean) {
        std::error_code ignored;
        if (commit::removeEntry(m_partial, PlanName, ignored))
            run.steps.done("removed the plan");
        if (removePrivateFolder())
            run.steps.done("removed the private folder");
        else
            clean = false;
    }
    if (!clean && notes != nullptr)
        notes->keptFolder = m_partialFolder;
    release();
}

// Undo: the new files come back (only the very files this commit put
// there), then the old ones go back, file 0 last, and only when every
// other name is the old set's again. Always false: the commit failed.
bool AtomicFileSet::undoCommit(CommitRun& run, CommitFailure& failure)
{
    const Plan& plan = run.plan;
    const auto pathOf = [&](std::size_t k) { return joinPath(m_folderPath, plan.leaves[k]); };
    failure.failedPath = pathOf(run.failedAt);
    bool blocked = false;
    for (std::size_t i = plan.newCount; i-- > 0;) {
        if (!run.placed[i])
            continue;
        bool foreign = false;
        std::error_code error;
        if (!takeBack(m_folder, m_partial, plan, i, run.steps, foreign, error)) {
            failure.newLeftInPlace.push_back(pathOf(i));
            blocked = true;
        } else if (foreign) {
            failure.foreign.push_back(pathOf(i));
        }
    }
    bool anyAside = false;
    for (std::size_t i = 1; i <= plan.leaves.size(); ++i) {
        const std::size_t k = i % plan.leaves.size();
        if (!run.aside[k])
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
            run.steps.done("put old " + plan.leaves[k] + " back");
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
    // No commit follows, so nothing needs the files kept alive; and on
    // Windows a file removed while a handle holds it stays in the folder
    // until that handle closes, which would keep the folder from going.
    releaseHolds();
    std::error_code ignored;
    for (std::size_t k = 0; k < m_finalPaths.size(); ++k)
        commit::removeEntry(m_partial, newName(k), ignored);
    commit::removeEntry(m_partial, PlanDraftName, ignored);
    removePrivateFolder();
    release();
}

bool AtomicFileSet::removePrivateFolder()
{
    // Our own handle goes first: it holds the folder open (so other runs
    // can tell it is in use), and Wine removes no folder that a handle
    // holds, where Windows only marks it for removal until the handle goes.
    if (m_partial != NoFolder)
        commit::closeFolder(std::exchange(m_partial, NoFolder));
    std::error_code ignored;
    return commit::removeEmptyFolder(m_folder, m_partialName, ignored);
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

bool SetNameLock::acquire(const std::string& file0Path, std::error_code& error, long* holder, LockHolder* who)
{
    LockHolder found;
    const bool taken = take(file0Path, error, found);
    if (holder != nullptr)
        *holder = found.pid;
    if (who != nullptr)
        *who = found;
    return taken;
}

bool SetNameLock::take(const std::string& file0Path, std::error_code& error, LockHolder& holder)
{
    release();
    const std::string folder = folderOf(file0Path);
    m_folder = commit::openFolder(folder, error);
    if (m_folder == NoFolder)
        return false;
    m_name = lockFileName(leafOf(file0Path));
    m_lockPath = joinPath(folder, m_name);
    commit::LockHandle handle = commit::NoLock;
    if (!commit::lockName(m_folder, m_name, &handle, &holder, error)) {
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

}  // namespace farrowdeck::platform
