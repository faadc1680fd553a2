// How the readers write the rebuilt file where others could interfere: an
// output folder that every user may write in, the rebuilt file's mode under
// the umask (and the temporary file's while it is written), and the
// temporary file a killed rebuild of an encrypted set leaves.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <filesystem>

#include "stub/StubFixture.h"

namespace farrowdeck::test {
namespace {

namespace fs = std::filesystem;

constexpr int IoFailure = 5;
constexpr unsigned Nobody = 65534;

// `argv` run as the unprivileged user nobody.
std::vector<std::string> asNobody(std::vector<std::string> argv)
{
    const std::string id = std::to_string(Nobody);
    argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"});
    return argv;
}

mode_t modeOf(const std::string& path)
{
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// Sets the umask for the programs this process starts, and puts it back.
class Umask {
public:
    explicit Umask(mode_t mask) : m_previous(::umask(mask)) {}
    ~Umask() { ::umask(m_previous); }

private:
    mode_t m_previous;
};

// Starts `argv` with the password in its environment, its standard error
// into `errPath`; stops it (SIGSTOP) once a temporary file in `folder` has
// bytes. Returns its process id, or -1 when none appeared within a minute.
pid_t stopWhenWriting(const std::vector<std::string>& argv, const std::string& password, const std::string& folder,
                      const std::string& errPath)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(err, 2);
        ::setenv("FARROWDECK_PASSWORD", password.c_str(), 1);
        std::vector<char*> raw;
        for (const std::string& word : argv)
            raw.push_back(const_cast<char*>(word.c_str()));
        raw.push_back(nullptr);
        ::execv(raw[0], raw.data());
        ::_exit(127);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < until) {
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(folder, ignored)) {
            const std::string name = entry.path().filename().string();
            if (name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0 &&
                fs::file_size(entry.path(), ignored) > 0) {
                ::kill(child, SIGSTOP);
                return child;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return -1;
}

// A folder in which every user may write: without the sticky bit another
// user could put a file of their own in the place of the temporary one
// before it is moved into place, so both readers refuse it before writing,
// whoever runs them; with the sticky bit each file is its owner's, and a
// second, unprivileged user rebuilds there, while another one trying to
// swap the temporary file of root's rebuild gets nowhere.
TEST_F(StubFixture, AFolderOtherUsersMayWriteInIsRefusedWithoutTheStickyBit)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to run programs as a second user";
    const std::string source = patternBytes(700'000, 41);
    const PackedSet set = pack("shared.bin", source, "pw", 300'000);
    // nobody may reach the set and the folder, and read the set.
    fs::permissions(m_dir.path(), fs::perms(0755));
    fs::permissions(setFolder(), fs::perms(0755));
    for (const auto& entry : fs::directory_iterator(setFolder()))
        fs::permissions(entry.path(), fs::perms::others_read, fs::perm_options::add);
    const std::string shared = m_dir.path() + "/shared";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms(0777));
    const auto refusalFor = [](const std::string& folder) {
        return "Cannot write to " + folder +
               ": other users may write in it and it has no sticky bit, so another user could replace "
               "the file while it is written; choose another folder";
    };
    const std::string refusal = refusalFor(shared);
    struct Run {
        const char* label;
        std::vector<std::string> argv;
    };
    const Run runs[] = {
        {"stub", {set.file0, "-o", shared}},
        {"extract", {FD_CLI_PATH, "extract", set.file0, "-o", shared}},
    };
    for (const Run& run : runs) {
        for (const bool unprivileged : {false, true}) {
            SCOPED_TRACE(std::string(run.label) + (unprivileged ? " as nobody" : " as root"));
            const ProcessResult result =
                runProcess(unprivileged ? asNobody(run.argv) : run.argv, withPassword("pw"));
            EXPECT_EQ(result.exitCode, IoFailure) << result.err;
            EXPECT_EQ(occurrences(result.err, refusal), 1u) << result.err;
            EXPECT_TRUE(folderEntries(shared).empty());
        }
    }

    // Folders that only some other users may write in: another user's own,
    // and a group's that is not root's. root is refused in both, and
    // rebuilds in the same folders once they are sticky.
    struct Shared {
        const char* label;
        uid_t owner;
        gid_t group;
        fs::perms mode;
    };
    const Shared others[] = {
        {"nobody's own folder", Nobody, 0, fs::perms(0755)},
        {"a folder of nobody's group", 0, Nobody, fs::perms(0775)},
    };
    for (const Shared& other : others) {
        const std::string folder = m_dir.path() + "/" + other.label;
        fs::create_directory(folder);
        ASSERT_EQ(::chown(folder.c_str(), other.owner, other.group), 0);
        for (const bool sticky : {false, true}) {
            fs::permissions(folder, other.mode | (sticky ? fs::perms::sticky_bit : fs::perms::none));
            for (Run run : runs) {
                run.argv.back() = folder;
                SCOPED_TRACE(std::string(run.label) + " as root in " + other.label + (sticky ? ", sticky" : ""));
                const ProcessResult result = runProcess(run.argv, withPassword("pw"));
                if (sticky) {
                    EXPECT_EQ(result.exitCode, 0) << result.err;
                    EXPECT_TRUE(readFile(folder + "/shared.bin") == source);
                    fs::remove(folder + "/shared.bin");
                } else {
                    EXPECT_EQ(result.exitCode, IoFailure) << result.err;
                    EXPECT_EQ(occurrences(result.err, refusalFor(folder)), 1u) << result.err;
                    EXPECT_TRUE(folderEntries(folder).empty());
                }
            }
        }
    }

    fs::permissions(shared, fs::perms(01777));
    for (const Run& run : runs) {
        SCOPED_TRACE(std::string(run.label) + " as nobody, sticky");
        const ProcessResult result = runProcess(asNobody(run.argv), withPassword("pw"));
        ASSERT_EQ(result.exitCode, 0) << result.err;
        struct stat status {};
        ASSERT_EQ(::stat((shared + "/shared.bin").c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, Nobody);
        EXPECT_TRUE(readFile(shared + "/shared.bin") == source);
        fs::remove(shared + "/shared.bin");
    }

    // root's rebuild, stopped while it writes there: nobody can neither put
    // a file of its own nor a link in the temporary file's place, nor
    // remove it, and the rebuild goes on to the right bytes.
    const std::string big = patternBytes(48u << 20, 42);
    const PackedSet large = pack("large.bin", big, "pw", 16 << 20);
    const pid_t rebuild = stopWhenWriting({large.file0, "-o", shared}, "pw", shared, m_dir.path() + "/err.txt");
    ASSERT_GT(rebuild, 0) << "the rebuild ended before it could be stopped";
    std::string temporary;
    for (const auto& entry : fs::directory_iterator(shared))
        temporary = entry.path().string();
    const std::string swap = "echo forged > " + shared + "/mine && { mv -f " + shared + "/mine '" + temporary +
                             "' || ln -sf /etc/passwd '" + temporary + "' || rm -f '" + temporary +
                             "' || exit 0; }; exit 1";
    const ProcessResult attack = runProcess(asNobody({"/bin/sh", "-c", swap}));
    ::kill(rebuild, SIGCONT);
    int status = 0;
    ASSERT_EQ(::waitpid(rebuild, &status, 0), rebuild);
    EXPECT_EQ(attack.exitCode, 0) << "nobody replaced or removed " << temporary << "\n" << attack.err;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << readFile(m_dir.path() + "/err.txt");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(shared + "/large.bin")));
    EXPECT_TRUE(readFile(shared + "/large.bin") == big);
}

// The output folder moved away while the file is rebuilt in it: the
// temporary file went with it, and the path now leads nowhere (or to
// another folder). Both readers remove the temporary file where it went,
// write nothing, and say why.
TEST_F(StubFixture, AnOutputFolderMovedWhileTheFileIsRebuiltGetsNothing)
{
    const PackedSet set = pack("moving.bin", patternBytes(48u << 20, 46), "pw", 16 << 20);
    const std::string moved = m_dir.path() + "/moved";
    const std::string errPath = m_dir.path() + "/err.txt";
    const std::vector<std::vector<std::string>> runs{{set.file0, "-o", outFolder()},
                                                     {FD_CLI_PATH, "extract", set.file0, "-o", outFolder()}};
    for (const auto& argv : runs) {
        SCOPED_TRACE(argv[1]);
        fs::remove_all(outFolder());
        fs::remove_all(moved);
        fs::create_directories(outFolder());
        const pid_t child = stopWhenWriting(argv, "pw", outFolder(), errPath);
        ASSERT_GT(child, 0) << "the rebuild ended before it could be stopped";
        fs::rename(outFolder(), moved);
        ::kill(child, SIGCONT);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), IoFailure);
        const std::string err = readFile(errPath);
        EXPECT_EQ(occurrences(err, "Cannot write " + outFolder() +
                                       "/moving.bin: the folder was moved or removed while the file was rebuilt; "
                                       "the rebuilt file was removed"),
                  1u)
            << err;
        EXPECT_TRUE(folderEntries(moved).empty());
        EXPECT_FALSE(fs::exists(outFolder()));
    }
}

// The rebuilt file gets 0666 less the umask, from either reader; while it
// is written, its temporary file is its owner's alone (whoever opens a file
// keeps what its mode allowed then).
TEST_F(StubFixture, TheRebuiltFileFollowsTheUmaskAndItsTemporaryIsPrivateUntilDone)
{
    const PackedSet set = pack("moded.bin", patternBytes(300'000, 43), "pw", 120'000);
    for (const mode_t mask : {mode_t{077}, mode_t{022}, mode_t{002}, mode_t{0}}) {
        SCOPED_TRACE(mask);
        const Umask umask(mask);
        const ProcessResult stub = runStub(set.file0, {"-o", outFolder(), "--force"}, withPassword("pw"));
        ASSERT_EQ(stub.exitCode, 0) << stub.err;
        EXPECT_EQ(modeOf(outFolder() + "/moded.bin"), 0666 & ~mask);
        fs::remove(outFolder() + "/moded.bin");
        const ProcessResult extract = runCli({"extract", set.file0, "-o", outFolder()}, withPassword("pw"));
        ASSERT_EQ(extract.exitCode, 0) << extract.err;
        EXPECT_EQ(modeOf(outFolder() + "/moded.bin"), 0666 & ~mask);
        fs::remove(outFolder() + "/moded.bin");
    }

    const Umask open(0);
    const PackedSet large = pack("large.bin", patternBytes(48u << 20, 44), "pw", 16 << 20);
    const std::string left =
        killWhenFileAppears({large.file0, "-o", outFolder()}, withPassword("pw"), outFolder(), ".part", true);
    ASSERT_FALSE(left.empty()) << "the rebuild ended before it could be killed";
    EXPECT_EQ(modeOf(outFolder() + "/" + left), mode_t{0600});
}

// A killed rebuild of an encrypted set leaves its temporary file, which
// holds the file's first bytes in the clear; the next run, once the
// password opened the set, proves it the start of the file by the first
// chunk, removes it and says so in one line, as for a classic set.
TEST_F(StubFixture, AKilledRebuildOfAnEncryptedSetIsClearedByTheNextRun)
{
    const std::string source = patternBytes(48u << 20, 45);
    writeFile(m_dir.path() + "/big.bin", source);
    writeFile(m_dir.path() + "/pw", "sesame\n");
    const std::string set = m_dir.path() + "/sealed";
    const ProcessResult packed =
        runProcess({FD_CLI_PATH, "pack", m_dir.path() + "/big.bin", "--encrypt", "--password-file",
                    m_dir.path() + "/pw", "--split", "16M", "--for", "linux", "-o", set});
    ASSERT_EQ(packed.exitCode, 0) << packed.err;
    const std::string file0 = set + "/big.exe";
    struct Reader {
        const char* label;
        std::vector<std::string> argv;
        std::string notePrefix;
    };
    const Reader readers[] = {
        {"stub", {file0, "-o", outFolder()}, "Note: "},
        {"extract", {FD_CLI_PATH, "extract", file0, "-o", outFolder()}, "farrowdeck-cli: note: "},
    };
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.label);
        fs::remove_all(outFolder());
        fs::create_directories(outFolder());
        const std::string left = killWhenFileAppears(reader.argv, withPassword("sesame"), outFolder(), ".part", true);
        ASSERT_FALSE(left.empty()) << "the rebuild ended before it could be killed";
        ASSERT_EQ(folderEntries(outFolder()), std::vector<std::string>{left});
        const ProcessResult next = runProcess(reader.argv, withPassword("sesame"));
        ASSERT_EQ(next.exitCode, 0) << next.err;
        EXPECT_EQ(occurrences(next.err, reader.notePrefix + outFolder() + "/" + left +
                                            ", the start of big.bin that an interrupted rebuild left, was removed\n"),
                  1u)
            << next.err;
        EXPECT_EQ(occurrences(next.err, "was left by"), 0u) << next.err;
        EXPECT_EQ(folderEntries(outFolder()), std::vector<std::string>{"big.bin"});
        EXPECT_TRUE(readFile(outFolder() + "/big.bin") == source);
    }
}

}  // namespace
}  // namespace farrowdeck::test
