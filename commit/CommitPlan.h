#pragma once
// The pieces of the commit protocol (docs/commit-protocol.md) that putting
// a set in place and settling what an interrupted one left share: the
// run's names in its private folder, the plan, the counted steps and the
// rename every step goes through. Used inside commit/ only.

#include <cstddef>
#include <string>
#include <system_error>
#include <vector>

#include "commit/CommitHooks.h"
#include "support/PathSplit.h"
#include "platform/SetIo.h"
#include "platform/CommitPrimitives.h"

namespace farrowdeck::platform::commitplan {

using commit::EntryKind;
using commit::Folder;
using commit::Identity;
using commit::NoFolder;

inline constexpr const char* PlanName = io::CommitPlanName;
inline constexpr char PlanDraftName[] = "plan.tmp";
inline constexpr char PlanMagic[] = "farrowdeck-commit-plan 1";
inline constexpr char OldPrefix[] = "old.";
// How many new files a set keeps open until its commit ended (their
// identities cannot be given to another file meanwhile); past that the
// birth stamp alone tells a replaced file apart.
inline constexpr std::size_t MaxHolds = 128;

// Counts the steps that change the folder: the test hooks stop or watch
// there, and the stop variable stops the process after its step. Without
// the test seams the steps are only marks in the code.
class Steps {
public:
#ifdef FARROWDECK_TEST_SEAMS
    Steps()
    {
        const std::string stop = commit::environmentValue(StopCommitVariable);
        if (!stop.empty())
            m_stopAfter = std::atoi(stop.c_str());
    }

    // Before the first step: a stop at step 0 leaves a set whole in its
    // private folder, with no plan yet, as a kill before the commit does.
    void begin() const
    {
        if (m_stopAfter == 0) {
            std::fprintf(stderr, "farrowdeck: test stop after commit step 0 (before the commit)\n");
            std::fflush(stderr);
            commit::stopForTest();
        }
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
#else
    void begin() const {}
    void done(const std::string&) {}
#endif
};

// What a commit is about to do, written into the private folder before
// its first rename: whether it replaces, how many new files it has, and
// every final name with the identity of the new file that goes there.
struct Plan {
    bool replace = false;
    std::size_t newCount = 0;
    std::vector<std::string> leaves;    // final names in the output folder
    std::vector<Identity> identities;   // of the new files (the first newCount)
};

// The folder of `path` ("." without one), and its last component.
std::string folderOf(const std::string& path);
std::string leafOf(const std::string& path);
// "folder/name" with one separator, whether or not `folder` ends in one.
std::string joinPath(const std::string& folder, const std::string& name);
// Names of the new file `k` and of the old file of final name `k` in the
// private folder.
std::string newName(std::size_t k);
std::string oldName(std::size_t k);
// Every rename of the protocol goes through here, so that a test can make
// the n-th one fail.
bool renameEntry(bool replace, Folder from, const std::string& fromName, Folder to, const std::string& toName,
                 std::error_code& error);
// A fresh private folder inside `folder`, its name carrying the owner's
// process id; returns its name, empty on a failure.
std::string makePartialFolder(Folder folder, std::error_code& error);
std::string planText(const Plan& plan);
bool parsePlan(const std::string& text, Plan& plan);
bool writePlan(Folder partial, const Plan& plan, std::error_code& error);
bool readPlan(Folder partial, Plan& plan);
// Whether `name` in `folder` is the very file `expected` names.
bool isNewFile(Folder folder, const std::string& name, const Identity& expected);
bool exists(Folder folder, const std::string& name);
// Takes the new file `k` back from its final name into the private folder
// when that name still holds the very file the commit put there. Returns
// false when a file of ours is still under the final name afterwards.
bool takeBack(Folder folder, Folder partial, const Plan& plan, std::size_t k, Steps& steps, bool& foreign,
              std::error_code& error);

}  // namespace farrowdeck::platform::commitplan
