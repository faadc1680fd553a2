/*
 * Gives commit and recovery the ground they share: the names in a run's private folder, the plan
 * as text on disk, the rename that moves files, and the check that a name still holds a known
 * file. A plan goes out through planText and writePlan, by way of a draft that is then renamed,
 * and comes back through readPlan and parsePlan, which refuse a text that is cut short or out of
 * form. It has to be on disk before the first file moves, since takeBack and recovery tell the new
 * files from others by the identities in it.
 */
#include "commit/CommitPlan.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace farrowdeck::platform::commitplan {

namespace {

// The protocol's own names never hold a separator.
bool holdsSeparator(const std::string& leaf)
{
    return std::any_of(leaf.begin(), leaf.end(), io::isSeparator);
}

}  // namespace

// Cuts just before the separator ahead of the last component: "out/set.1" has its name at 4 and
// gives "out". A name at 1, as in "/set.1", keeps that one separator, because an empty folder
// would no longer mean the root.
std::string folderOf(const std::string& path)
{
    const std::size_t name = paths::fileNameStart(path.data(), path.size(), paths::NativeSeparators);
    if (name == 0)
        return ".";
    return name == 1 ? path.substr(0, 1) : path.substr(0, name - 1);
}

std::string leafOf(const std::string& path)
{
    return path.substr(paths::fileNameStart(path.data(), path.size(), paths::NativeSeparators));
}

// "folder/name" with one separator, whether or not `folder` ends in one.
std::string joinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return io::isSeparator(folder.back()) ? folder + name : folder + io::Separator + name;
}

std::string newName(std::size_t k)
{
    return std::to_string(k);
}

std::string oldName(std::size_t k)
{
    return OldPrefix + std::to_string(k);
}


// Every rename of the protocol goes through here, so that a test can make
// the n-th one fail.
bool renameEntry(bool replace, Folder from, const std::string& fromName, Folder to, const std::string& toName,
                 std::error_code& error)
{
#ifdef FARROWDECK_TEST_SEAMS
    CommitHooks& hooks = commitHooks();
    if (hooks.failRenameIn > 0 && --hooks.failRenameIn == 0) {
        error = hooks.failWith;
        return false;
    }
#endif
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
        std::string name = io::PartialFolderPrefix + std::to_string(commit::processId()) + "-";
        for (int i = 0; i < 8; ++i) {
            seed ^= seed >> 29;
            seed *= 0x94D049BB133111EBull;
            seed ^= seed >> 32;
            // sizeof counts the closing zero byte, so one is taken off. isPrivateFolderName
            // expects these 8 characters after the last dash; change both together.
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


std::string planText(const Plan& plan)
{
    std::string text = std::string(PlanMagic) + "\n";
    text += "replace " + std::to_string(plan.replace ? 1 : 0) + "\n";
    text += "new " + std::to_string(plan.newCount) + "\n";
    text += "names " + std::to_string(plan.leaves.size()) + "\n";
    for (std::size_t k = 0; k < plan.leaves.size(); ++k) {
        // Names past newCount have no new file coming, and `identities` has no entry for them; a
        // default Identity keeps their lines in the same form.
        const Identity id = k < plan.newCount ? plan.identities[k] : Identity{};
        // The length goes before the name, so a name with spaces or line breaks still reads back
        // whole: "a b" as file 1 ends its line with "3:a b".
        text += std::to_string(k) + " " + std::to_string(id.device) + " " + std::to_string(id.id) + " " +
                std::to_string(id.stamp) + " " + std::to_string(plan.leaves[k].size()) + ":" + plan.leaves[k] +
                "\n";
    }
    text += "end\n";
    return text;
}

namespace {

// Reads a number from `text` at `at`, then expects `after`.
bool readNumber(const std::string& text, std::size_t& at, unsigned long long& value, char after)
{
    // Takes 20 digits at most, the width of the largest 64-bit value; a 21st is then found where
    // `after` should be, and the read fails. `at` is not put back on a failure, so callers have to
    // give up.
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

}  // namespace

// Appends to `plan`, which must therefore come in empty, and may leave it half filled when the
// result is false.
bool parsePlan(const std::string& text, Plan& plan)
{
    std::size_t at = 0;
    unsigned long long replace = 0;
    unsigned long long newCount = 0;
    unsigned long long names = 0;
    // A plan without new files, or with more of them than names, is refused: recovery reads entry
    // 0 of `leaves` and `identities` without asking.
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
        // The index has to run 0, 1, 2 without a gap, and the length is compared with what is left
        // of the text, so a plan cut off here fails instead of giving a shortened name.
        if (!readNumber(text, at, index, ' ') || index != k || !readNumber(text, at, device, ' ') ||
            !readNumber(text, at, id, ' ') || !readNumber(text, at, stamp, ' ') ||
            !readNumber(text, at, length, ':') || length == 0 ||
            length > text.size() - at)
            return false;
        std::string leaf = text.substr(at, static_cast<std::size_t>(length));
        at += static_cast<std::size_t>(length);
        if (at >= text.size() || text[at++] != '\n' || leaf == "." || leaf == ".." ||
            holdsSeparator(leaf) || leaf.find('\0') != std::string::npos)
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
    // A draft may be left from an earlier try and would stop the exclusive creation; that there is
    // none is no failure, hence the cleared error.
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
        // A read shorter than the buffer counts as the end, so a plan of exactly 65536 bytes takes
        // a second read that gives 0. The limit below keeps an oversized file from filling the
        // memory.
        if (got < static_cast<std::int64_t>(text.size()))
            break;
        if (all.size() > (std::size_t{64} << 20))
            return false;
    }
    return parsePlan(all, plan);
}

// A failed look gives false just as a missing name does, so callers take a file for theirs only
// when its identity was really read and matches.
bool isNewFile(Folder folder, const std::string& name, const Identity& expected)
{
    Identity found;
    std::error_code error;
    const EntryKind kind = commit::entryAt(folder, name, found, error);
    return kind != EntryKind::Missing && kind != EntryKind::Folder && !error && found == expected;
}

// Errs the other way from isNewFile: a failed look counts as something being there, so an
// unreadable name is not taken for free.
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
    // `foreign` tells two good outcomes apart: the final name is free, or a file that is not the
    // commit's is under it and stays.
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

}  // namespace farrowdeck::platform::commitplan

#ifdef FARROWDECK_TEST_SEAMS
namespace farrowdeck::platform {

CommitHooks& commitHooks()
{
    static CommitHooks hooks;
    return hooks;
}

}  // namespace farrowdeck::platform
#endif
