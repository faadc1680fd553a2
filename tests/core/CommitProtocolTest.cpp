// The commit protocol of docs/commit-protocol.md under failure and kill:
// every rename failed in turn, an undo that fails too, a foreign file at a
// final name, a kill after every step followed by restore and finish, and
// the lock on a set's name.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

#include "commit/AtomicFileSet.h"
#include "testkit/TempDir.h"

namespace farrowdeck::test {
namespace {

namespace fs = std::filesystem;
using platform::AtomicFileSet;
using platform::PartialFolder;

using Files = std::map<std::string, std::string>;  // name -> bytes

// The old set: four files. The new one: three, and the old a.2 goes with
// the old set (the new set has no a.2).
const Files OldSet = {{"a.exe", "old zero"}, {"a.1", "old one"}, {"a.2", "old two"}, {"a.sha256", "old sums"}};
const Files NewSet = {{"a.exe", "NEW ZERO"}, {"a.1", "NEW ONE"}, {"a.sha256", "NEW SUMS"}};
const char* const NewOrder[] = {"a.exe", "a.1", "a.sha256"};

// The steps of a successful replacing commit: the plan, four old files
// aside, three new ones in place, four old ones removed, the plan and the
// folder removed.
constexpr int ReplaceSteps = 14;
// Its renames: the plan's, four aside, three in place.
constexpr int ReplaceRenames = 8;

class CommitProtocol : public ::testing::Test {
protected:
    void SetUp() override { platform::commitHooks() = platform::CommitHooks(); }
    void TearDown() override { platform::commitHooks() = platform::CommitHooks(); }

    void writeSet(const Files& files) const
    {
        for (const auto& [name, bytes] : files)
            writeFile(m_dir.file(name), bytes);
    }

    // Every entry of the folder, private folders and lock files left out.
    Files setFiles() const
    {
        Files found;
        for (const std::string& name : folderEntries(m_dir.path())) {
            if (name.rfind(platform::PrivateNamePrefix, 0) != 0)
                found[name] = readFile(m_dir.file(name));
        }
        return found;
    }

    std::vector<std::string> privateEntries() const
    {
        std::vector<std::string> found;
        for (const std::string& name : folderEntries(m_dir.path())) {
            if (name.rfind(platform::PrivateNamePrefix, 0) == 0)
                found.push_back(name);
        }
        return found;
    }

    // Writes the new set into `set` and asks it to replace a.2 too.
    void prepareNew(AtomicFileSet& set) const
    {
        for (const char* name : NewOrder) {
            std::error_code error;
            platform::File file = set.create(m_dir.file(name), 0644, error);
            ASSERT_TRUE(file.isOpen()) << error.message();
            const std::string& bytes = NewSet.at(name);
            ASSERT_TRUE(file.write(bytes.data(), static_cast<std::int64_t>(bytes.size()), error));
            ASSERT_TRUE(file.close(error));
        }
        set.alsoReplace(m_dir.file("a.2"));
    }

    // The promise under final names: a file 0 stands only with files of its
    // own set; without one each name holds an old or a new file.
    void expectNoMix(const std::string& when) const
    {
        const Files files = setFiles();
        if (files.count("a.exe") != 0 && files.at("a.exe") == OldSet.at("a.exe")) {
            EXPECT_EQ(OldSet, files) << when;
        } else if (files.count("a.exe") != 0) {
            EXPECT_EQ(NewSet, files) << when;
        }
        for (const auto& [name, bytes] : files) {
            const bool old = OldSet.count(name) != 0 && OldSet.at(name) == bytes;
            const bool fresh = NewSet.count(name) != 0 && NewSet.at(name) == bytes;
            EXPECT_TRUE(old || fresh) << when << ": " << name << " holds " << bytes;
        }
    }

    TempDir m_dir;
};

TEST_F(CommitProtocol, ReplacingSucceedsWithTheOldSetGoneWhole)
{
    writeSet(OldSet);
    writeFile(m_dir.file("a.9"), "not the old set's");
    std::vector<std::string> steps;
    platform::commitHooks().afterStep = [&](int, const std::string& what) { steps.push_back(what); };
    AtomicFileSet set;
    prepareNew(set);
    platform::CommitFailure failure;
    ASSERT_TRUE(set.commit(AtomicFileSet::Replace::Existing, failure)) << failure.error.message();
    Files expected = NewSet;
    expected["a.9"] = "not the old set's";
    EXPECT_EQ(expected, setFiles());
    EXPECT_TRUE(privateEntries().empty());
    ASSERT_EQ(static_cast<std::size_t>(ReplaceSteps), steps.size());
    // File 0 goes aside first and comes in last.
    EXPECT_EQ("moved old a.exe aside", steps[1]);
    EXPECT_EQ("placed new a.exe", steps[7]);
}

// Every rename of a replacing commit fails in turn: the folder then holds
// the old set byte for byte and nothing else; past the last rename the new
// set stands whole.
TEST_F(CommitProtocol, EachFailedRenameLeavesExactlyTheOldSet)
{
    for (const std::errc code : {std::errc::io_error, std::errc::operation_not_permitted}) {
        for (int n = 1; n <= ReplaceRenames + 1; ++n) {
            SCOPED_TRACE("rename " + std::to_string(n) + " fails with " + std::make_error_code(code).message());
            for (const std::string& name : folderEntries(m_dir.path()))
                fs::remove_all(m_dir.file(name));
            writeSet(OldSet);
            platform::commitHooks().failRenameIn = n;
            platform::commitHooks().failWith = std::make_error_code(code);
            AtomicFileSet set;
            prepareNew(set);
            platform::CommitFailure failure;
            const bool committed = set.commit(AtomicFileSet::Replace::Existing, failure);
            platform::commitHooks().failRenameIn = 0;
            EXPECT_TRUE(privateEntries().empty());
            if (n > ReplaceRenames) {
                EXPECT_TRUE(committed);
                EXPECT_EQ(NewSet, setFiles());
                continue;
            }
            ASSERT_FALSE(committed);
            EXPECT_EQ(code, failure.error);
            EXPECT_EQ(OldSet, setFiles());
            // The first rename is the plan's and the second moves file 0:
            // up to there nothing had moved.
            EXPECT_EQ(n <= 2 ? platform::CommitState::Unchanged : platform::CommitState::OldRestored, failure.state);
            EXPECT_TRUE(failure.stranded.empty());
        }
    }
}

TEST_F(CommitProtocol, EachFailedRenameWithoutReplacingLeavesTheFolderAsItWas)
{
    // Renames: the plan's and three new files.
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE("rename " + std::to_string(n));
        writeFile(m_dir.file("notes.txt"), "mine");
        platform::commitHooks().failRenameIn = n;
        AtomicFileSet set;
        prepareNew(set);
        platform::CommitFailure failure;
        EXPECT_FALSE(set.commit(AtomicFileSet::Replace::Never, failure));
        platform::commitHooks().failRenameIn = 0;
        EXPECT_EQ((Files{{"notes.txt", "mine"}}), setFiles());
        EXPECT_TRUE(privateEntries().empty());
        EXPECT_EQ(platform::CommitState::Unchanged, failure.state);
    }
}

// The undo's own rename fails: the old file 0 stays aside (it would stand
// beside a file of another set), the message says where every old file is,
// and the next run restores the old set from the kept plan.
TEST_F(CommitProtocol, AnUndoThatFailsKeepsThePlanAndSaysWhereTheOldFilesAre)
{
    writeSet(OldSet);
    AtomicFileSet set;
    prepareNew(set);
    // Renames 1-5: the plan, four old files aside; 6: new a.1 in place;
    // 7 (new a.sha256) fails. The undo: 8 takes a.1 back (step 7), 9 puts
    // old a.1 back, 10 (old a.sha256 back) fails, 11 puts old a.2 back; old
    // a.exe then stays aside.
    platform::commitHooks().failRenameIn = 7;
    platform::commitHooks().afterStep = [&](int step, const std::string& what) {
        if (step == 7) {
            EXPECT_EQ("took back new a.1", what);
            platform::commitHooks().failRenameIn = 2;
        }
    };
    platform::CommitFailure failure;
    ASSERT_FALSE(set.commit(AtomicFileSet::Replace::Existing, failure));
    platform::commitHooks() = platform::CommitHooks();
    EXPECT_EQ(platform::CommitState::Stranded, failure.state);
    ASSERT_EQ(2u, failure.stranded.size());
    EXPECT_EQ(m_dir.file("a.sha256"), failure.stranded[0].finalPath);
    EXPECT_EQ(std::errc::io_error, failure.stranded[0].error);
    EXPECT_EQ(m_dir.file("a.exe"), failure.stranded[1].finalPath);
    EXPECT_NE(std::string::npos, failure.stranded[1].nowAt.find("/old.0")) << failure.stranded[1].nowAt;
    // No file 0 under its name, and what stands is the old set's.
    EXPECT_EQ((Files{{"a.1", "old one"}, {"a.2", "old two"}}), setFiles());

    const auto partials = platform::partialFolders(m_dir.path());
    ASSERT_EQ(1u, partials.size());
    // The owner is this process, which lives: nobody may touch it yet.
    EXPECT_TRUE(partials[0].ownerAlive);
    EXPECT_EQ(PartialFolder::Kind::Commit, partials[0].kind);
    EXPECT_EQ(PartialFolder::Stage::Midway, partials[0].stage);
    PartialFolder asIfDead = partials[0];
    asIfDead.ownerAlive = false;
    std::string problem;
    ASSERT_TRUE(platform::recoverPartialFolder(asIfDead, platform::Recovery::Restore, problem)) << problem;
    EXPECT_EQ(OldSet, setFiles());
    EXPECT_TRUE(privateEntries().empty());
}

// Another program puts its own file under a final name while the commit
// runs; the commit then fails. Its file survives the undo: only the files
// the commit put there are taken back.
TEST_F(CommitProtocol, AFileThatIsNotOursIsNeverTakenBack)
{
    writeFile(m_dir.file("notes.txt"), "mine");
    AtomicFileSet set;
    prepareNew(set);
    platform::commitHooks().afterStep = [&](int, const std::string& what) {
        if (what == "placed new a.1") {
            fs::remove(m_dir.file("a.1"));
            writeFile(m_dir.file("a.1"), "the other pack's");
            platform::commitHooks().failRenameIn = 1;
        }
    };
    platform::CommitFailure failure;
    ASSERT_FALSE(set.commit(AtomicFileSet::Replace::Never, failure));
    platform::commitHooks() = platform::CommitHooks();
    EXPECT_EQ((Files{{"a.1", "the other pack's"}, {"notes.txt", "mine"}}), setFiles());
    EXPECT_EQ(std::vector<std::string>{m_dir.file("a.1")}, failure.foreign);
    EXPECT_TRUE(privateEntries().empty());
}

TEST_F(CommitProtocol, OneFileIsReplacedInOneStep)
{
    writeFile(m_dir.file("entry"), "old");
    std::vector<std::string> steps;
    platform::commitHooks().afterStep = [&](int, const std::string& what) { steps.push_back(what); };
    std::error_code error;
    ASSERT_TRUE(platform::writeFileAtomically(m_dir.file("entry"), "new", 0644, AtomicFileSet::Replace::Existing,
                                              error));
    EXPECT_EQ((std::vector<std::string>{"placed new entry", "removed the private folder"}), steps);
    EXPECT_EQ((Files{{"entry", "new"}}), setFiles());
}

// A child process commits and is killed after step `killAfter`.
void commitAndDie(const std::function<void(AtomicFileSet&)>& prepare, int killAfter)
{
    platform::commitHooks().afterStep = [killAfter](int step, const std::string&) {
        if (step == killAfter)
            ::raise(SIGKILL);
    };
    AtomicFileSet set;
    prepare(set);
    platform::CommitFailure failure;
    set.commit(AtomicFileSet::Replace::Existing, failure);
    ::_exit(3);
}

int runChild(const std::function<void()>& body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

// A kill after every step of a replacing commit: the folder never holds a
// mix; the next run finds the plan, and restore gives back the old set,
// finish the new one, byte for byte, also when itself killed once midway.
TEST_F(CommitProtocol, AKillAfterEveryStepIsRestoredOrFinished)
{
    for (const platform::Recovery how : {platform::Recovery::Restore, platform::Recovery::Finish}) {
        for (int step = 1; step < ReplaceSteps; ++step) {
            const std::string label = std::string(how == platform::Recovery::Restore ? "restore" : "finish") +
                                      " after a kill at step " + std::to_string(step);
            SCOPED_TRACE(label);
            for (const std::string& name : folderEntries(m_dir.path()))
                fs::remove_all(m_dir.file(name));
            writeSet(OldSet);
            const int status = runChild([&] { commitAndDie([&](AtomicFileSet& set) { prepareNew(set); }, step); });
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
            expectNoMix(label);

            auto partials = platform::partialFolders(m_dir.path());
            ASSERT_EQ(1u, partials.size());
            EXPECT_FALSE(partials[0].ownerAlive);
            if (step == ReplaceSteps - 1) {
                // Killed between removing the plan and the folder: an empty
                // leftover, which the next pack removes without a word.
                EXPECT_EQ(PartialFolder::Kind::Temporaries, partials[0].kind);
                EXPECT_EQ(NewSet, setFiles());
                EXPECT_TRUE(platform::removeEmptyPartialFolder(partials[0]));
                EXPECT_TRUE(privateEntries().empty());
                continue;
            }
            EXPECT_EQ(PartialFolder::Kind::Commit, partials[0].kind);
            EXPECT_TRUE(platform::partialLeftovers(m_dir.path()).empty()) << "a plan is no leftover";
            const bool pastCommitPoint = step >= 8;
            EXPECT_EQ(pastCommitPoint ? PartialFolder::Stage::NewInPlace
                      : step == 1     ? PartialFolder::Stage::NotStarted
                                      : PartialFolder::Stage::Midway,
                      partials[0].stage);
            EXPECT_FALSE(describePartialFolder(partials[0]).empty());

            std::string problem;
            if (how == platform::Recovery::Restore && pastCommitPoint) {
                EXPECT_FALSE(platform::recoverPartialFolder(partials[0], how, problem));
                EXPECT_NE(std::string::npos, problem.find("can only be finished")) << problem;
                continue;
            }
            // Killed once more, after the recovery's first step.
            const int again = runChild([&] {
                platform::commitHooks().afterStep = [](int, const std::string&) { ::raise(SIGKILL); };
                std::string ignored;
                platform::recoverPartialFolder(partials[0], how, ignored);
            });
            expectNoMix(label + ", recovery killed");
            partials = platform::partialFolders(m_dir.path());
            if (WIFSIGNALED(again)) {
                ASSERT_EQ(1u, partials.size());
                // Killed between the plan's removal and the folder's: an
                // empty leftover, said to be removable.
                if (partials[0].kind == PartialFolder::Kind::Temporaries)
                    fs::remove(partials[0].path);
                else
                    ASSERT_TRUE(platform::recoverPartialFolder(partials[0], how, problem)) << problem;
            } else {
                EXPECT_TRUE(partials.empty());
            }
            EXPECT_EQ(how == platform::Recovery::Restore ? OldSet : NewSet, setFiles());
            EXPECT_TRUE(privateEntries().empty());
        }
    }
}

TEST_F(CommitProtocol, APackThatRunsIsNeverALeftover)
{
    AtomicFileSet set;
    prepareNew(set);
    // The folder given with a trailing separator: one separator in paths.
    const auto partials = platform::partialFolders(m_dir.path() + "/");
    ASSERT_EQ(1u, partials.size());
    EXPECT_TRUE(partials[0].ownerAlive);
    EXPECT_EQ(std::string::npos, partials[0].path.find("//")) << partials[0].path;
    EXPECT_NE(std::string::npos, partials[0].path.find("-" + std::to_string(::getpid()) + "-")) << partials[0].path;
    EXPECT_TRUE(platform::partialLeftovers(m_dir.path()).empty());
    set.abandon();
    EXPECT_TRUE(privateEntries().empty());
}

TEST_F(CommitProtocol, ASetNameHasOneLockHolder)
{
    platform::SetNameLock first;
    std::error_code error;
    ASSERT_TRUE(first.acquire(m_dir.file("a.exe"), error)) << error.message();
    EXPECT_EQ(0u, first.lockPath().rfind(m_dir.file(platform::LockFilePrefix), 0)) << first.lockPath();

    // Not twice, even in one process; the holder is named.
    platform::SetNameLock second;
    long holder = 0;
    EXPECT_FALSE(second.acquire(m_dir.file("a.exe"), error, &holder));
    EXPECT_EQ(std::errc::resource_unavailable_try_again, error);
    EXPECT_EQ(::getpid(), holder);
    // Another name is another lock.
    platform::SetNameLock other;
    EXPECT_TRUE(other.acquire(m_dir.file("b.exe"), error)) << error.message();
    other.release();

    // Nor in another process.
    const int status = runChild([&] {
        platform::SetNameLock child;
        std::error_code childError;
        ::_exit(child.acquire(m_dir.file("a.exe"), childError) ? 1 : 0);
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    first.release();
    EXPECT_TRUE(privateEntries().empty()) << "the lock file goes with the lock";
    EXPECT_TRUE(second.acquire(m_dir.file("a.exe"), error)) << error.message();
    second.release();

    // A killed holder's lock goes with it; its file is reused and removed.
    const int killed = runChild([&] {
        platform::SetNameLock child;
        std::error_code childError;
        child.acquire(m_dir.file("a.exe"), childError);
        ::raise(SIGKILL);
    });
    EXPECT_TRUE(WIFSIGNALED(killed));
    EXPECT_EQ(1u, privateEntries().size());
    EXPECT_TRUE(second.acquire(m_dir.file("a.exe"), error)) << error.message();
    second.release();
    EXPECT_TRUE(privateEntries().empty());
}

}  // namespace
}  // namespace farrowdeck::test
