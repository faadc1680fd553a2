// The private folders that runs leave in an output folder: what they hold
// and how an interrupted commit is settled (docs/commit-protocol.md).

#include "commit/AtomicFileSet.h"
#include "commit/CommitPlan.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace farrowdeck::platform {

using namespace commitplan;

// ---- Private folders: what they hold, and recovery ---------------------------------

namespace {

// Closes an output folder and the private folder opened inside it, inner
// first, on every way out.
struct ClosesFolders {
    Folder outer, inner;
    ~ClosesFolders()
    {
        commit::closeFolder(inner);
        commit::closeFolder(outer);
    }
};

// Gives 0 for a name that carries no usable number, which callers read as an unknown owner: after
// the prefix, "4711-aB3dE6gH" gives 4711, while "4711" without the dash, or a number of 11 digits,
// gives 0.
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

// Asks the disk, so the answer holds wherever the run was stopped. New files are known by their
// identity; the plan has none for old files, so for those the name in the private folder decides.
// The lists of new files have newCount entries, oldAside one for each final name.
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

// Only looks and changes nothing. Takes each entry with the private folder's prefix, finds out
// whether its owner may still be at work, and sorts it by its plan: none, unreadable, or readable,
// where locate then gives the stage. A folder that cannot be opened gives the same empty list as
// one without leftovers.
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
        // Either sign is enough. A process id may since belong to another program, which makes an
        // ended run look alive; that only leaves the folder alone for longer. A name without an id
        // counts on the hold alone.
        partial.ownerAlive = (partial.pid > 0 && commit::processAlive(partial.pid)) || commit::folderHeld(folder, name);
        const Folder inside = commit::openChildFolder(folder, name, error);
        if (inside == NoFolder) {
            error.clear();
            partial.kind = PartialFolder::Kind::Unreadable;
            found.push_back(partial);
            continue;
        }
        Plan plan;
        // The plan is written before a commit's first rename, so a folder without one has no
        // half-moved set to settle.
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
            // New file 0 is placed last, so its being in place means the whole new set is,
            // whatever old files are still aside. With 3 new files, 1 and 2 in place and 0 not is
            // Midway. Entry 0 exists because parsePlan refuses a plan without new files.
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

// Leaves out folders with a plan and unreadable ones: they may hold the only copy of a set's
// files.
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

namespace {

// A name a run gives a file in its private folder before a plan exists:
// new file k ("0", "1", ... without leading zeros), the signer's output,
// the plan's draft.
bool isTemporaryName(const std::string& name)
{
    if (name == "signed" || name == PlanDraftName)
        return true;
    // "0" and "12" pass, "07" does not, since newName never writes a leading zero. "old.0" fails
    // below, so a folder with an old file set aside is not taken for temporaries.
    if (name.empty() || name.size() > 10 || (name.size() > 1 && name[0] == '0'))
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// ".farrowdeck-partial-<pid>-<8 letters or digits>", as makePartialFolder names them.
bool isPrivateFolderName(const std::string& name)
{
    const std::size_t dash = name.rfind('-');
    if (pidFromName(name) <= 0 || dash == std::string::npos || name.size() - dash - 1 != 8)
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(dash) + 1, name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

}  // namespace

// Works in two passes: the owner must be gone, the folder ours and held, and every entry known
// before the first file is deleted, so one unknown entry keeps the whole folder as it was. `bytes`
// gets its total only on success and is 0 on each false, even when some files went before a
// removal failed.
bool removeDeadTemporaries(const PartialFolder& partial, std::int64_t& bytes)
{
    bytes = 0;
    const std::string name = leafOf(partial.path);
    if (partial.kind != PartialFolder::Kind::Temporaries || partial.ownerAlive || !isPrivateFolderName(name))
        return false;
    const long pid = pidFromName(name);
    // `partial` may be old by now, so the process is asked for again, and a folder of this very
    // process is refused.
    if (pid == commit::processId() || commit::processAlive(pid))
        return false;
    std::error_code error;
    const Folder folder = commit::openFolder(folderOf(partial.path), error);
    if (folder == NoFolder)
        return false;
    const Folder inside = commit::openChildFolder(folder, name, error);
    const ClosesFolders close{folder, inside};
    // Held from here on: a run that still held it would fail this, and none
    // can take it over meanwhile (a run makes a folder of its own).
    if (inside == NoFolder || !commit::isOwnPrivateFolder(inside) || !commit::holdFolder(inside))
        return false;
    const std::vector<std::string> names = commit::listFolder(inside);
    if (std::find(names.begin(), names.end(), std::string(PlanName)) != names.end())
        return false;  // a commit began meanwhile: that is recovery's
    std::int64_t total = 0;
    for (const std::string& entry : names) {
        std::int64_t size = 0;
        if (!isTemporaryName(entry) || !commit::isOwnRegularFile(inside, entry, size))
            return false;
        total += size;
    }
    for (const std::string& entry : names) {
        if (!commit::removeEntry(inside, entry, error))
            return false;
    }
    if (!commit::removeEmptyFolder(folder, name, error))
        return false;
    bytes = total;
    return true;
}

// Names with the lock prefix are only candidates: removeStaleLock decides on each, and just those
// it reports as removed are counted. 0 also stands for a folder that cannot be opened.
int removeStaleLocks(const std::string& folderPath)
{
    std::error_code error;
    const Folder folder = commit::openFolder(folderPath, error);
    if (folder == NoFolder)
        return 0;
    int removed = 0;
    for (const std::string& name : commit::listFolder(folder)) {
        if (name.compare(0, std::strlen(LockFilePrefix), LockFilePrefix) == 0 && commit::removeStaleLock(folder, name))
            ++removed;
    }
    commit::closeFolder(folder);
    return removed;
}

// Chooses the words from the kind, then from the stage and whether old files are aside, so that
// the reader learns where each set is before picking a way to recover.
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

namespace {

// One recovery of an interrupted commit: the output folder and the private
// folder inside it, the plan read there, and the counted steps. Its
// phases say on a failure what stopped them in `problem`.
struct Recovering {
    // The strings and `problem` refer to variables and arguments of recoverPartialFolder, so a
    // Recovering must not outlive that call. It is filled in by position, so the order of the
    // fields matters.
    Folder folder;
    Folder inside;
    const std::string& folderPath;
    const std::string& partialPath;
    Plan plan;
    Steps steps;
    std::string& problem;

    std::string here(std::size_t k) const { return joinPath(folderPath, plan.leaves[k]); }
    bool failAt(const std::string& what, std::size_t k, const std::error_code& why)
    {
        problem = what + " " + here(k) + " (" + why.message() + "); " + partialPath + " is kept as it is";
        return false;
    }
};

// The new set goes first, file 0 first, then the old files come back,
// file 0 last.
bool restoreOldSet(Recovering& run)
{
    // Each step first looks at what is where and skips what is done, so a restore that was stopped
    // midway can be run again from the start. `foreign` goes unused here: a file that is not ours
    // stays under its name, and the rename below fails if an old file has to return there.
    const Plan& plan = run.plan;
    std::error_code error;
    for (std::size_t k = 0; k < plan.newCount; ++k) {
        bool foreign = false;
        if (!takeBack(run.folder, run.inside, plan, k, run.steps, foreign, error))
            return run.failAt("cannot take back", k, error);
    }
    // Counts 1, 2, 3, 0 for four names, so file 0 shows up only when the others are back.
    for (std::size_t i = 1; i <= plan.leaves.size(); ++i) {
        const std::size_t k = i % plan.leaves.size();
        if (!exists(run.inside, oldName(k)))
            continue;
        if (!renameEntry(false, run.inside, oldName(k), run.folder, plan.leaves[k], error)) {
            if (error == std::errc::file_exists)
                run.problem = "cannot put back " + run.here(k) + ": a file of that name is there now; the old file is " +
                              joinPath(run.partialPath, oldName(k));
            else
                run.failAt("cannot put back", k, error);
            return false;
        }
        run.steps.done("put old " + plan.leaves[k] + " back");
    }
    // The new files go only after the last old one is back: up to here files were only renamed, so
    // a failure has deleted nothing of either set.
    for (std::size_t k = 0; k < plan.newCount; ++k) {
        if (isNewFile(run.inside, newName(k), plan.identities[k]) && commit::removeEntry(run.inside, newName(k), error))
            run.steps.done("removed new " + plan.leaves[k]);
    }
    return true;
}

// Whatever of the old set is still in place goes aside, file 0 first; then
// the new files come in, file 0 last.
bool finishNewSet(Recovering& run)
{
    // Like restoreOldSet, this skips what is done already and can be started again. With three new
    // files over five old ones, all five are moved aside, then 1, 2 and 0 come in; names 3 and 4
    // stay empty.
    const Plan& plan = run.plan;
    std::error_code error;
    if (plan.replace) {
        for (std::size_t k = 0; k < plan.leaves.size(); ++k) {
            if (k < plan.newCount && isNewFile(run.folder, plan.leaves[k], plan.identities[k]))
                continue;
            Identity found;
            const EntryKind kind = commit::entryAt(run.folder, plan.leaves[k], found, error);
            if (kind == EntryKind::Missing)
                continue;
            if (kind == EntryKind::Folder)
                return run.failAt("cannot replace", k, std::make_error_code(std::errc::is_a_directory));
            // Two files claim the same old name. The one in the private folder was set aside by
            // the commit, so the one here came later, and neither is overwritten.
            if (exists(run.inside, oldName(k))) {
                run.problem = "cannot finish: " + run.here(k) + " appeared after the pack was interrupted; " +
                              run.partialPath + " is kept as it is";
                return false;
            }
            if (!renameEntry(false, run.folder, plan.leaves[k], run.inside, oldName(k), error))
                return run.failAt("cannot move aside", k, error);
            run.steps.done("moved old " + plan.leaves[k] + " aside");
        }
    }
    // File 0 in place is the point of no return that partialFolders and recoverPartialFolder look
    // for, so it must come in after all the others.
    for (std::size_t i = 1; i <= plan.newCount; ++i) {
        const std::size_t k = i % plan.newCount;
        if (isNewFile(run.folder, plan.leaves[k], plan.identities[k]))
            continue;
        if (!isNewFile(run.inside, newName(k), plan.identities[k])) {
            run.problem = "cannot finish: the new " + run.here(k) + " is neither in place nor in " + run.partialPath;
            return false;
        }
        if (!renameEntry(false, run.inside, newName(k), run.folder, plan.leaves[k], error))
            return run.failAt("cannot put in place", k, error);
        run.steps.done("placed new " + plan.leaves[k]);
    }
    // Old files are deleted only now that file 0 is in. One that will not go is no failure here;
    // it keeps the private folder from being removed afterwards.
    for (std::size_t k = 0; k < plan.leaves.size(); ++k) {
        if (exists(run.inside, oldName(k)) && commit::removeEntry(run.inside, oldName(k), error))
            run.steps.done("removed old " + plan.leaves[k]);
    }
    return true;
}

// The set is whole: the plan and the private folder named `name` go.
bool removeRecoveredFolder(Recovering& run, const std::string& name)
{
    // The plan goes after the files are settled and before the folder: a stop earlier finds the
    // plan again, a stop right after it leaves a folder without one, which partialFolders lists as
    // temporaries. Errors are passed over, since what stays behind makes the removal of the folder
    // fail.
    std::error_code ignored;
    commit::removeEntry(run.inside, PlanDraftName, ignored);
    if (commit::removeEntry(run.inside, PlanName, ignored))
        run.steps.done("removed the plan");
    std::error_code error;
    if (!commit::removeEmptyFolder(run.folder, name, error)) {
        run.problem = "the set is whole, but " + run.partialPath + " could not be removed (" + error.message() + ")";
        return false;
    }
    run.steps.done("removed the private folder");
    return true;
}

}  // namespace

// Runs one phase, restoring or finishing, and removes the private folder only when that succeeded;
// after a failed phase the plan is still there for another try. `problem` is empty on success and
// says on false what stood in the way.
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
    const ClosesFolders close{folder, inside};
    Plan plan;
    if (!readPlan(inside, plan)) {
        problem = "the plan in " + partial.path + " cannot be read";
        return false;
    }
    // Lives until the return, so it spans the renames, the deletions and the removal of the
    // folder.
    const commit::DeferTerminationSignals defer;
    // `plan` is moved from here on; use run.plan. Steps::begin is not called, so a test stop at
    // step 0 has no effect in a recovery.
    Recovering run{folder, inside, folderPath, partial.path, std::move(plan), Steps(), problem};

    if (how == Recovery::Restore && isNewFile(folder, run.plan.leaves[0], run.plan.identities[0])) {
        // Past the commit point the old set may be partly removed already:
        // only going forward is safe.
        problem = "the new set of " + run.plan.leaves[0] + " is in place already: it can only be finished";
        return false;
    }
    if (!(how == Recovery::Restore ? restoreOldSet(run) : finishNewSet(run)))
        return false;
    return removeRecoveredFolder(run, name);
}

}  // namespace farrowdeck::platform
