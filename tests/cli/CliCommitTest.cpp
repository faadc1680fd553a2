// The command line's commit for real (docs/commit-protocol.md): killed
// after every commit step and settled by the next pack, two packs racing on
// one name (twenty at once too), a lock file of another user's, what packs
// killed before their commit leave and the next pack removes, and a
// --force pack in a sticky folder that may not move another user's file.

#include <fcntl.h>
#include <grp.h>
#include <filesystem>
#include <map>
#include <memory>
#include <sys/file.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/CliFixture.h"
#ifdef FD_WINDOWS_CLI
#include "stub/WineRunner.h"
#endif
#include "commit/AtomicFileSet.h"

namespace farrowdeck::test {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

// A farrowdeck-cli started in the background, its output in files.
class Background {
public:
    // `stopAfter`: the commit step to stop after (0 before the commit), -1
    // none. Only the seams build of the command line has the stop.
    Background(const std::vector<std::string>& args, const std::string& logs, int stopAfter, uid_t uid = 0,
               const std::string& program = FARROWDECK_CLI)
        : m_out(logs + ".out"), m_err(logs + ".err")
    {
        const bool ours = program == FARROWDECK_CLI;
        std::vector<std::string> command{ours && stopAfter >= 0 ? FARROWDECK_CLI_SEAMS : program};
        // The Windows program holds at the hook by reading standard input
        // (it has no SIGSTOP): a pipe of ours, written to let it go on.
        int hold[2] = {-1, -1};
#ifdef FD_WINDOWS_CLI
        if (testingWindowsCli() && ours) {
            command = wineCommand(stopAfter >= 0 ? FD_WINDOWS_CLI_SEAMS : FD_WINDOWS_CLI);
            m_windows = ::pipe(hold) == 0;
        }
#endif
        m_pid = ::fork();
        if (m_pid == 0) {
            const int in = m_windows ? hold[0] : ::open("/dev/null", O_RDONLY);
#ifdef FD_WINDOWS_CLI
            if (m_windows) {
                ::close(hold[1]);
                for (const auto& [name, value] : wineEnvironment())
                    ::setenv(name.c_str(), value.c_str(), 1);
                ::unsetenv("DISPLAY");
            }
#endif
            const int out = ::open(m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            const int err = ::open(m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(err, 2);
            ::unsetenv("FARROWDECK_PASSWORD");
            if (stopAfter >= 0)
                ::setenv(platform::StopCommitVariable, std::to_string(stopAfter).c_str(), 1);
            if (uid != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0))
                ::_exit(126);
            std::vector<char*> argv;
            for (const std::string& part : command)
                argv.push_back(const_cast<char*>(part.c_str()));
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            ::execv(command.front().c_str(), argv.data());
            ::_exit(127);
        }
        if (m_windows) {
            ::close(hold[0]);
            m_hold = hold[1];
        }
    }
    ~Background()
    {
        if (m_hold >= 0)
            ::close(m_hold);
    }

    // Waits until it stops itself at the hook (true) or ends (false).
    bool waitStopped()
    {
        if (m_windows) {
            // Held at the hook once it said so; or it ended first.
            for (;;) {
                if (::waitpid(m_pid, &m_status, WNOHANG) == m_pid)
                    return false;
                // The child may not have made its log yet.
                std::error_code missing;
                if (fs::exists(m_err, missing) && err().find("test stop after commit step") != std::string::npos)
                    return true;
                ::usleep(20'000);
            }
        }
        int status = 0;
        ::waitpid(m_pid, &status, WUNTRACED);
        if (WIFSTOPPED(status))
            return true;
        m_status = status;
        return false;
    }

    void kill()
    {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &m_status, 0);
        settle();
    }

    int finish()
    {
        if (m_windows) {
            (void)!::write(m_hold, "\n", 1);
            ::close(std::exchange(m_hold, -1));
        }
        ::kill(m_pid, SIGCONT);
        ::waitpid(m_pid, &m_status, 0);
        settle();
        return exitCode();
    }

    int exitCode() const { return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : 128 + WTERMSIG(m_status); }
    pid_t pid() const { return m_pid; }
    std::string err() const { return readFile(m_err); }

private:
    // Windows closes a dead process's handles (its locks too) before anyone
    // sees it end; Wine's server does so a moment after the Linux process
    // is gone. Give it that moment, so the next run meets what Windows
    // would show it.
    void settle() const
    {
        if (m_windows)
            ::usleep(300'000);
    }

    bool m_windows = false;
    int m_hold = -1;
    pid_t m_pid = -1;
    int m_status = 0;
    std::string m_out;
    std::string m_err;
};

class CliCommit : public CliFixture {
protected:
    void SetUp() override
    {
        fs::create_directories(m_dir.file("out"));
        fs::create_directories(m_dir.file("logs"));
        // Two versions of one file: the old set has x.exe, x.1 ... x.3 and
        // x.sha256; the new one x.exe, x.1 and x.sha256 -- whatever the
        // stub's size within its 100 KB budget (from about 31 KB to 124 KB).
        m_oldSource = source("old/x.bin", patternBytes(400'000, 1));
        m_newSource = source("new/x.bin", patternBytes(100'000, 2));
    }

    std::vector<std::string> packArgs(const std::string& src, std::vector<std::string> more = {}) const
    {
        std::vector<std::string> args{"pack", src, "--split", "128K", "--no-password", "--output-dir", m_out};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    // The set's files in the output folder, our private names left out.
    Files setFiles() const
    {
        Files found;
        for (const std::string& name : folderEntries(m_out)) {
            if (name.rfind(platform::PrivateNamePrefix, 0) != 0)
                found[name] = readFile(m_out + "/" + name);
        }
        return found;
    }

    std::vector<std::string> privateEntries() const
    {
        std::vector<std::string> found;
        for (const std::string& name : folderEntries(m_out)) {
            if (name.rfind(platform::PrivateNamePrefix, 0) == 0)
                found.push_back(name);
        }
        return found;
    }

    void clearOutput() const
    {
        for (const std::string& name : folderEntries(m_out))
            fs::remove_all(m_out + "/" + name);
    }

    // Packs `src` into the output folder and returns its files.
    Files packed(const std::string& src, std::vector<std::string> more = {}) const
    {
        const ProcessResult result = cli(packArgs(src, more));
        EXPECT_EQ(0, result.exitCode) << result.err;
        return setFiles();
    }

    void checkOwnProgramNotes(const std::string& system)
    {
        packed(m_oldSource, {"--for", system});
        packed(source("other/y.bin", patternBytes(500, 4)), {"--for", system});
        Background pack(packArgs(m_newSource, {"--force", "--for", system}), m_dir.file("logs/pack"), 1);
        ASSERT_TRUE(pack.waitStopped()) << pack.err();
        pack.kill();

        const auto check = [&](const std::string& file0) {
#ifdef FD_WINDOWS_CLI
            if (system == "windows")
                return runUnderWine(file0, {"--check"});
#endif
            return runProcess({file0, "--check"});
        };
        const ProcessResult own = check(m_out + "/x.exe");
        EXPECT_EQ(0, own.exitCode) << own.err;
        EXPECT_NE(std::string::npos, own.err.find(".farrowdeck-partial-")) << own.err;
        EXPECT_NE(std::string::npos, own.err.find("was left by a pack of this set that was interrupted")) << own.err;
        EXPECT_NE(std::string::npos, own.err.find("farrowdeck-cli pack")) << own.err;

        const ProcessResult other = check(m_out + "/y.exe");
        EXPECT_EQ(0, other.exitCode) << other.err;
        EXPECT_EQ(std::string::npos, other.err.find("interrupted")) << other.err;
    }

    std::string m_out = m_dir.file("out");
    std::string m_oldSource;
    std::string m_newSource;
};

// A --force pack stopped after each step of its commit and killed there:
// the folder never mixes the sets, verify says what lies aside, a pack
// without --recover and without a terminal stops and names it, and
// --recover restore or finish leaves exactly the old or the new set.
TEST_F(CliCommit, KilledAfterEveryCommitStepIsSettledByTheNextPack)
{
    if (testingWindowsCli())
        GTEST_SKIP() << "Wine's server frees a killed or ended process's locks and gives its id to the next "
                        "process on its own time, later than Windows does: the held and killed runs cannot "
                        "be timed against it (the Windows commit steps run in the round trips and --force rows)";
    const Files oldSet = packed(m_oldSource);
    ASSERT_EQ(5u, oldSet.size());
    clearOutput();
    const Files newSet = packed(m_newSource);
    ASSERT_EQ(3u, newSet.size());

    int steps = 0;
    for (const std::string how : {"restore", "finish"}) {
        for (int step = 1;; ++step) {
            SCOPED_TRACE(how + " after a kill at step " + std::to_string(step));
            clearOutput();
            packed(m_oldSource);
            Background pack(packArgs(m_newSource, {"--force"}), m_dir.file("logs/pack"), step);
            if (!pack.waitStopped()) {
                // Past the last step: the commit ran to its end.
                EXPECT_EQ(0, pack.exitCode()) << pack.err();
                EXPECT_EQ(newSet, setFiles());
                steps = step - 1;
                break;
            }
            EXPECT_NE(std::string::npos, pack.err().find("test stop after commit step")) << pack.err();
            pack.kill();

            // No mix: a file 0 stands only with its own set.
            const Files now = setFiles();
            const bool newInPlace = now.count("x.exe") != 0 && now.at("x.exe") == newSet.at("x.exe");
            if (now.count("x.exe") != 0) {
                EXPECT_EQ(newInPlace ? newSet : oldSet, now);
            }
            for (const auto& [name, bytes] : now)
                EXPECT_TRUE((oldSet.count(name) != 0 && oldSet.at(name) == bytes) ||
                            (newSet.count(name) != 0 && newSet.at(name) == bytes))
                    << name;

            // A plan is left until the commit's last two steps.
            bool planLeft = false;
            for (const platform::PartialFolder& partial : platform::partialFolders(m_out))
                planLeft = planLeft || partial.kind == platform::PartialFolder::Kind::Commit;
            const ProcessResult verify = cli({"verify", m_out + "/x.exe"});
            if (planLeft) {
                EXPECT_NE(std::string::npos, verify.err.find("note: " + m_out + "/.farrowdeck-partial-"))
                    << verify.err;
            }
            EXPECT_EQ(std::string::npos, verify.err.find("//")) << verify.err;

            if (!newInPlace) {
                // No terminal, no --recover: the pack stops and says how.
                const ProcessResult asked = cli(packArgs(m_newSource, {"--force"}));
                EXPECT_EQ(1, asked.exitCode) << asked.err;
                EXPECT_NE(std::string::npos, asked.err.find("--recover restore")) << asked.err;
                EXPECT_EQ(now, setFiles());
            }

            // Without --force the pack settles, then stops at the set in place.
            const ProcessResult settled = cli(packArgs(m_newSource, {"--recover", how}));
            EXPECT_EQ(6, settled.exitCode) << settled.err;
            if (planLeft) {
                EXPECT_NE(std::string::npos, settled.err.find("note: ")) << settled.err;
            }
            const bool expectOld = how == "restore" && !newInPlace;
            EXPECT_EQ(expectOld ? oldSet : newSet, setFiles());
            EXPECT_TRUE(privateEntries().empty());
            EXPECT_EQ(0, cli({"verify", m_out + "/x.exe"}).exitCode);
            ASSERT_LT(step, 40) << "the commit never ended";
        }
    }
    // The plan, five old files aside, three new ones in, five old ones
    // removed, the plan and the folder.
    EXPECT_EQ(16, steps);
}

// Two packs of one name: the one held at a commit step keeps the lock, the
// other exits 6 at once, with and without --force, and leaves the first
// one's files alone; a pack of another name does not call the held one's
// private folder a leftover.
TEST_F(CliCommit, TheLoserOfTwoPacksExitsSixAndTheWinnersSetIsWhole)
{
    if (testingWindowsCli())
        GTEST_SKIP() << "Wine's server frees a killed or ended process's locks and gives its id to the next "
                        "process on its own time, later than Windows does: the held and killed runs cannot "
                        "be timed against it (the Windows commit steps run in the round trips and --force rows)";
    packed(m_oldSource);
    for (const int step : {1, 3, 8}) {
        SCOPED_TRACE("the first pack held after step " + std::to_string(step));
        Background first(packArgs(m_newSource, {"--force"}), m_dir.file("logs/first"), step);
        ASSERT_TRUE(first.waitStopped()) << first.err();
        for (const std::vector<std::string>& more : {std::vector<std::string>{}, std::vector<std::string>{"--force"}}) {
            const ProcessResult second = cli(packArgs(m_oldSource, more));
            EXPECT_EQ(6, second.exitCode) << second.err;
            // Under Wine the process id is Windows' own, not the one we know.
            const std::string holder =
                testingWindowsCli() ? "another pack (process " : "another pack (process " + std::to_string(first.pid()) + ") is writing";
            EXPECT_NE(std::string::npos, second.err.find(holder)) << second.err;
        }
        const std::string other = source("other/y.bin", patternBytes(1000, 3));
        const ProcessResult elsewhere = cli(packArgs(other));
        EXPECT_EQ(0, elsewhere.exitCode) << elsewhere.err;
        EXPECT_EQ(std::string::npos, elsewhere.err.find("partial")) << elsewhere.err;
        fs::remove(m_out + "/y.exe");
        fs::remove(m_out + "/y.sha256");

        EXPECT_EQ(0, first.finish()) << first.err();
        const ProcessResult verify = cli({"verify", m_out + "/x.exe"});
        EXPECT_EQ(0, verify.exitCode) << verify.err;
        EXPECT_EQ(3u, setFiles().size());
        EXPECT_TRUE(privateEntries().empty());
        clearOutput();
        packed(m_oldSource);
    }
}

// Twenty packs of one name started at once: one takes the lock and is held
// at its first commit step; every other one exits 6 and names the winner's
// process, also one that came in just after the winner locked and before
// it wrote its id. Five rounds, for the timing to vary.
TEST_F(CliCommit, EveryLoserOfTwentyRacingPacksNamesTheWinnersProcess)
{
    if (testingWindowsCli())
        GTEST_SKIP() << "Wine's server frees a killed or ended process's locks and gives its id to the next "
                        "process on its own time: the held runs cannot be timed against it";
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        clearOutput();
        std::vector<std::unique_ptr<Background>> packs;
        for (int i = 0; i < 20; ++i)
            packs.push_back(std::make_unique<Background>(packArgs(m_newSource),
                                                         m_dir.file("logs/race" + std::to_string(i)), 1));
        Background* winner = nullptr;
        std::vector<Background*> losers;
        for (const auto& pack : packs) {
            if (pack->waitStopped()) {
                EXPECT_EQ(nullptr, winner) << "two packs held the lock at once";
                winner = pack.get();
            } else {
                losers.push_back(pack.get());
            }
        }
        ASSERT_NE(nullptr, winner);
        EXPECT_EQ(19u, losers.size());
        const std::string named = "another pack (process " + std::to_string(winner->pid()) + ") is writing this set now";
        for (Background* loser : losers) {
            EXPECT_EQ(6, loser->exitCode()) << loser->err();
            EXPECT_NE(std::string::npos, loser->err().find(named)) << loser->err();
        }
        EXPECT_EQ(0, winner->finish()) << winner->err();
        EXPECT_EQ(0, cli({"verify", m_out + "/x.exe"}).exitCode);
    }
}

// A process that is gone: its id names no one (until the system gives it
// again, which a test does not wait for).
long deadProcessId()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// Anyone may make the lock file of a set name in a shared folder and hold
// it. The pack then says whose file that is, never "another pack" with the
// process id the file's owner wrote into it. The holder runs as `nobody`.
TEST_F(CliCommit, ALockFileOfAnotherUsersIsNamedByItsOwner)
{
    if (testingWindowsCli())
        GTEST_SKIP() << "Windows keeps no owner of that kind here";
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the lock file is given to nobody, who holds it";
    constexpr uid_t Nobody = 65534;
    ASSERT_EQ(0, ::chmod(m_dir.path().c_str(), 0755));
    ASSERT_EQ(0, ::chmod(m_out.c_str(), 01777));
    const std::string lock = m_out + "/" + platform::lockFileName("x.exe");
    writeFile(lock, "1\n");
    ASSERT_EQ(0, ::chown(lock.c_str(), Nobody, Nobody));
    ASSERT_EQ(0, ::chmod(lock.c_str(), 0644));

    int ready[2];
    ASSERT_EQ(0, ::pipe(ready));
    const pid_t holder = ::fork();
    if (holder == 0) {
        ::close(ready[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)
            ::_exit(126);
        const int fd = ::open(lock.c_str(), O_RDONLY);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
            ::_exit(125);
        (void)!::write(ready[1], "y", 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char said = 0;
    ASSERT_EQ(1, ::read(ready[0], &said, 1)) << "the holder could not lock the file as nobody";
    ::close(ready[0]);

    const ProcessResult refused = cli(packArgs(m_newSource));
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_EQ(6, refused.exitCode) << refused.err;
    EXPECT_NE(std::string::npos,
              refused.err.find("the lock on this set's name is held by another user's file, " + lock +
                               " (owner: nobody)"))
        << refused.err;
    EXPECT_EQ(std::string::npos, refused.err.find("process 1")) << refused.err;
    EXPECT_TRUE(setFiles().empty());
    // Once nobody lets go, the pack goes ahead in the same folder.
    const ProcessResult packedNow = cli(packArgs(m_newSource));
    EXPECT_EQ(0, packedNow.exitCode) << packedNow.err;
}

// Packs killed before their commit leave private folders with files of a
// set never whole. The next pack in that folder removes them and says so
// in one line; it leaves alone the folder of a pack that still runs, and
// every folder that it cannot prove a dead run of ours made.
TEST_F(CliCommit, TheNextPackRemovesWhatPacksKilledBeforeTheirCommitLeft)
{
    if (testingWindowsCli())
        GTEST_SKIP() << "on Windows the leftovers are named, not removed";
    // The private folder of process `pid` when it holds `entry`.
    const auto partialWith = [&](long pid, const std::string& entry) {
        const std::string prefix = ".farrowdeck-partial-" + std::to_string(pid) + "-";
        for (const std::string& name : privateEntries()) {
            std::error_code missing;
            if (name.rfind(prefix, 0) == 0 && fs::exists(m_out + "/" + name + "/" + entry, missing))
                return name;
        }
        return std::string();
    };

    // A pack of another name that still runs, held before its commit.
    Background live(packArgs(source("live/v.bin", patternBytes(120'000, 8))), m_dir.file("logs/live"), 0);
    ASSERT_TRUE(live.waitStopped()) << live.err();

    // Three packs of three names, each killed before its commit. They run
    // side by side, so that none of them, alive, sees another one's folder
    // as a dead run's.
    // 1. Stopped before the commit, its set whole in its folder.
    Background whole(packArgs(m_oldSource), m_dir.file("logs/whole"), 0);
    ASSERT_TRUE(whole.waitStopped()) << whole.err();
    // 2. Held while the signer signs file 0: a stand-in that writes part
    // of its output and waits.
    const std::string bin = m_dir.file("bin");
    fs::create_directories(bin);
    writeFile(bin + "/osslsigncode", "#!/bin/sh\n"
                                     "while [ \"$1\" != -out ]; do shift; done\n"
                                     "echo partly > \"$2\"\n"
                                     "echo $$ > \"$SIGNER_PID\"\n"
                                     "exec sleep 60\n");
    fs::permissions(bin + "/osslsigncode", fs::perms(0755));
    const std::string signerPid = m_dir.file("signer.pid");
    writeFile(m_dir.file("cert.pem"), "not read by the stand-in\n");
    std::vector<std::string> argv{FARROWDECK_CLI};
    for (const std::string& arg : packArgs(source("signed/s.bin", patternBytes(200'000, 5)),
                                           {"--for", "windows", "--sign", m_dir.file("cert.pem"), m_dir.file("cert.pem")}))
        argv.push_back(arg);
    const pid_t signing = ::fork();
    if (signing == 0) {
        ::setsid();
        ::setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
        ::setenv("SIGNER_PID", signerPid.c_str(), 1);
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    for (int wait = 0; wait < 3000 && !fs::exists(signerPid); ++wait)
        ::usleep(10'000);
    ASSERT_TRUE(fs::exists(signerPid)) << "the stand-in signer never ran";
    for (int wait = 0; wait < 3000 && partialWith(signing, "signed").empty(); ++wait)
        ::usleep(1'000);
    ASSERT_FALSE(partialWith(signing, "signed").empty()) << "the signer's output is in the pack's folder";
    // 3. Killed while writing its parts: a larger source, killed once a
    // later part exists (tried again should the pack win the race).
    const std::string large = source("large/l.bin", patternBytes(48'000'000, 6));
    bool midWrite = false;
    for (int attempt = 0; attempt < 5 && !midWrite; ++attempt) {
        Background pack(packArgs(large, {"--split", "1M"}), m_dir.file("logs/large"), -1);
        for (int wait = 0; wait < 20'000 && partialWith(pack.pid(), "3").empty(); ++wait)
            ::usleep(200);
        pack.kill();
        midWrite = !partialWith(pack.pid(), "3").empty() && pack.exitCode() == 128 + SIGKILL;
        for (const char* name : {"l.exe", "l.sha256"})
            fs::remove(m_out + "/" + name);
    }
    ASSERT_TRUE(midWrite) << "no pack was caught writing its parts";
    whole.kill();
    ::kill(signing, SIGKILL);
    ::waitpid(signing, nullptr, 0);
    ::kill(std::stoi(readFile(signerPid)), SIGKILL);

    // Folders the next pack may not prove to be a dead run's of ours.
    const long dead = deadProcessId();
    const std::string foreignName = ".farrowdeck-partial-" + std::to_string(dead) + "-abcdEFGH";
    fs::create_directories(m_out + "/" + foreignName);
    writeFile(m_out + "/" + foreignName + "/notes.txt", "someone's notes\n");
    const std::string linkName = ".farrowdeck-partial-" + std::to_string(dead) + "-linkLINK";
    fs::create_directories(m_out + "/" + linkName);
    writeFile(m_dir.file("precious"), "kept\n");
    fs::create_symlink(m_dir.file("precious"), m_out + "/" + linkName + "/0");
    const std::string oddName = ".farrowdeck-partial-" + std::to_string(dead) + "-short";
    fs::create_directories(m_out + "/" + oddName);
    writeFile(m_out + "/" + oddName + "/0", "a file named like ours\n");
    for (const std::string& name : {foreignName, linkName, oddName})
        fs::permissions(m_out + "/" + name, fs::perms::owner_all);
    const std::vector<std::string> strangers{foreignName, linkName, oddName};

    // What the killed packs left: their folders and their lock files.
    std::vector<std::string> killed;
    const std::string livePrefix = ".farrowdeck-partial-" + std::to_string(live.pid()) + "-";
    for (const std::string& name : privateEntries()) {
        if (std::find(strangers.begin(), strangers.end(), name) == strangers.end() && name.rfind(livePrefix, 0) != 0 &&
            name != platform::lockFileName("v.exe"))
            killed.push_back(name);
    }
    EXPECT_EQ(6u, killed.size()) << "three folders and three lock files";


    const ProcessResult next = cli(packArgs(m_newSource));
    EXPECT_EQ(0, next.exitCode) << next.err;
    // One line says what went.
    const std::string removedLine = "note: removed what interrupted packs left in " + m_out + " (";
    std::size_t lines = 0;
    for (std::size_t at = next.err.find(removedLine); at != std::string::npos; at = next.err.find(removedLine, at + 1))
        ++lines;
    EXPECT_EQ(1u, lines) << next.err;
    EXPECT_NE(std::string::npos, next.err.find("no complete set was in them")) << next.err;

    std::vector<std::string> after = privateEntries();
    for (const std::string& name : strangers) {
        EXPECT_NE(after.end(), std::find(after.begin(), after.end(), name)) << name << " is not provably ours";
        EXPECT_NE(std::string::npos, next.err.find(name)) << "still named as a leftover: " << next.err;
    }
    EXPECT_EQ("kept\n", readFile(m_dir.file("precious")));
    EXPECT_EQ("someone's notes\n", readFile(m_out + "/" + foreignName + "/notes.txt"));
    EXPECT_TRUE(fs::is_symlink(m_out + "/" + linkName + "/0"));
    // The killed packs' folders and locks are gone; the live one's stay.
    for (const std::string& name : killed)
        EXPECT_EQ(after.end(), std::find(after.begin(), after.end(), name)) << name << " was left";
    EXPECT_EQ(strangers.size() + 2, after.size()) << "the strangers, the live pack's folder and its lock";
    bool liveKept = false;
    for (const std::string& name : after)
        liveKept = liveKept || name.find(".farrowdeck-partial-" + std::to_string(live.pid()) + "-") == 0;
    EXPECT_TRUE(liveKept);
    EXPECT_EQ(0, live.finish()) << live.err();
    EXPECT_EQ(0, cli({"verify", m_out + "/v.exe"}).exitCode);
    EXPECT_EQ(0, cli({"verify", m_out + "/x.exe"}).exitCode);

    // Quietly, the same: removed, not told.
    {
        Background pack(packArgs(m_oldSource, {"--force"}), m_dir.file("logs/whole2"), 0);
        ASSERT_TRUE(pack.waitStopped()) << pack.err();
        pack.kill();
    }
    const ProcessResult quiet = cli(packArgs(m_newSource, {"--force", "-q"}));
    EXPECT_EQ(0, quiet.exitCode) << quiet.err;
    EXPECT_EQ("", quiet.err);
    EXPECT_EQ(strangers.size(), privateEntries().size());
}

// In a sticky folder (mode 1777, like /tmp) nobody but a file's owner may
// move it. One old file belongs to `nobody`; the pack runs as another
// user: its --force commit cannot move that file aside, puts back what it
// moved and says so; the folder holds the old set byte for byte.
TEST_F(CliCommit, AForcedPackThatMayNotMoveAnOldFileLeavesTheOldSet)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the test gives a file to nobody and packs as another user";
    constexpr uid_t Packer = 4242;  // no account needed
    constexpr uid_t Nobody = 65534;
    ASSERT_EQ(0, ::chmod(m_dir.path().c_str(), 0755));
    const std::string sticky = m_dir.file("sticky");
    fs::create_directories(sticky);
    ASSERT_EQ(0, ::chmod(sticky.c_str(), 01777));
    for (const std::string& src : {m_oldSource, m_newSource}) {
        ASSERT_EQ(0, ::chmod(fs::path(src).parent_path().c_str(), 0755));
        ASSERT_EQ(0, ::chmod(src.c_str(), 0644));
    }
    m_out = sticky;
    // The program and its stub where the other user surely reaches them
    // (the build folder may lie in a home only root enters).
    const std::string app = m_dir.file("app");
    fs::create_directories(app + "/stubW");
    fs::copy_file(FARROWDECK_CLI, app + "/farrowdeck-cli");
    fs::copy_file(std::string(FARROWDECK_APP_DIR) + "stubW/stub.exe", app + "/stubW/stub.exe");
    for (const std::string& path : {app, app + "/stubW", app + "/farrowdeck-cli", app + "/stubW/stub.exe"})
        ASSERT_EQ(0, ::chmod(path.c_str(), 0755));
    const auto packAs = [&](const std::string& src, std::vector<std::string> more) {
        Background pack(packArgs(src, more), m_dir.file("logs/as-user"), -1, Packer, app + "/farrowdeck-cli");
        EXPECT_FALSE(pack.waitStopped());
        return std::make_pair(pack.exitCode(), pack.err());
    };

    for (const std::string owned : {"x.2", "x.exe", "x.sha256"}) {
        SCOPED_TRACE(owned + " belongs to nobody");
        clearOutput();
        ASSERT_EQ(0, packAs(m_oldSource, {}).first);
        const Files oldSet = setFiles();
        ASSERT_EQ(5u, oldSet.size());
        ASSERT_EQ(0, ::chown((sticky + "/" + owned).c_str(), Nobody, Nobody));

        const auto [code, err] = packAs(m_newSource, {"--force"});
        EXPECT_EQ(5, code) << err;
        EXPECT_NE(std::string::npos, err.find("Cannot replace " + sticky + "/" + owned)) << err;
        EXPECT_NE(std::string::npos, err.find(owned == "x.exe" ? "; nothing was written"
                                                               : "the old set was put back as it was"))
            << err;
        EXPECT_EQ(std::string::npos, err.find("the old set was put back as it was; nothing was written")) << err;
        EXPECT_EQ(oldSet, setFiles());
        EXPECT_TRUE(privateEntries().empty());
    }
    // As root (who may move any file) the same pack replaces the set.
    EXPECT_EQ(3u, packed(m_newSource, {"--force"}).size());
}

}  // namespace
}  // namespace farrowdeck::test

namespace farrowdeck::test {
namespace {

// The set's own program, started beside what a killed --force pack left
// midway through its commit, names it and says how to settle it; it says
// nothing of a private folder that belongs to another set. The Linux stub
// with the Linux program; the Windows stub in the run against the Windows
// program, which has Wine's prefix to itself.

TEST_F(CliCommit, TheSetsOwnProgramNamesWhatAKilledPackLeft)
{
    if (testingWindowsCli())
        GTEST_SKIP() << "the Linux stub's row; the Windows stub's runs in its own test";
    checkOwnProgramNotes("linux");
}

TEST_F(CliCommit, TheWindowsSetsOwnProgramNamesWhatAKilledPackLeft)
{
    if (!testingWindowsCli())
        GTEST_SKIP() << "runs under Wine, in the run against the Windows program";
    checkOwnProgramNotes("windows");
}

}  // namespace
}  // namespace farrowdeck::test
