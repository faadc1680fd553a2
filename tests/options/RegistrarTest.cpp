// The real registrar program, run with a home and data folder of its own.

#include "testkit/Process.h"
#include "shellext/ContextMenuEntries.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace farrowdeck {
namespace {

namespace fs = std::filesystem;
using shellext::desktopEntryText;
using shellext::serviceMenuText;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Runs `program` with exactly the environment given ("NAME=value" entries).
test::ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                               const std::vector<std::string>& environment)
{
    test::ProcessOptions options;
    options.clearEnvironment = true;
    for (const std::string& entry : environment) {
        const std::size_t equals = entry.find('=');
        options.environment[entry.substr(0, equals)] = equals == std::string::npos ? "" : entry.substr(equals + 1);
    }
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return test::runProcess(argv, options);
}

// Every file and link below a folder with its bytes ("-> target" for a
// link); folders themselves are left out.
std::map<std::string, std::string> filesBelow(const std::string& root)
{
    std::map<std::string, std::string> files;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(item.path(), root).string();
        if (item.is_symlink())
            files[relative] = "-> " + fs::read_symlink(item.path()).string();
        else if (item.is_regular_file())
            files[relative] = readFile(item.path().string());
    }
    return files;
}

unsigned modeOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

class Registrar : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(home.file("app"));
        writeFile(program, "#!/bin/sh\n");
        fs::permissions(program, fs::perms(0755));
    }

    test::ProcessResult run(const std::vector<std::string>& arguments) const
    {
        return runProgram(FD_REGISTRAR_PATH, arguments, environment);
    }

    std::string dataFolder() const { return home.file("data"); }
    std::string desktopEntry() const { return dataFolder() + "/applications/farrowdeck-pack.desktop"; }
    std::string serviceMenu() const { return dataFolder() + "/kio/servicemenus/farrowdeck-pack.desktop"; }

    TempDir home;
    const std::string program = home.file("app/farrowdeck");
    std::vector<std::string> environment = {"HOME=" + home.path(), "XDG_DATA_HOME=" + home.file("data"),
                                            "PATH=/usr/bin:/bin"};
};

TEST_F(Registrar, RegisterWritesExactlyTheTwoEntries)
{
    const auto before = filesBelow(home.path());
    const auto result = run({"--register", "--silent", "--", program});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");

    auto expected = before;
    expected["data/applications/farrowdeck-pack.desktop"] = desktopEntryText(program);
    expected["data/kio/servicemenus/farrowdeck-pack.desktop"] = serviceMenuText(program);
    EXPECT_EQ(filesBelow(home.path()), expected);
    EXPECT_EQ(modeOf(desktopEntry()), 0644u);
    EXPECT_EQ(modeOf(serviceMenu()), 0755u) << "KDE runs only executable service menus";
}

TEST_F(Registrar, UnregisterRemovesExactlyThemAndBothTwiceAreHarmless)
{
    // Other programs' entries in the same folders must survive.
    fs::create_directories(dataFolder() + "/applications");
    fs::create_directories(dataFolder() + "/kio/servicemenus");
    writeFile(dataFolder() + "/applications/mimeapps.list", "[Default Applications]\n");
    writeFile(dataFolder() + "/applications/other.desktop", "[Desktop Entry]\nName=Other\n");
    writeFile(dataFolder() + "/kio/servicemenus/other.desktop", "[Desktop Entry]\nType=Service\n");
    const auto before = filesBelow(home.path());

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first register" : "second register");
        const auto result = run({"--register", "--silent", "--", program});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(filesBelow(home.path()).size(), before.size() + 2);
        EXPECT_EQ(readFile(desktopEntry()), desktopEntryText(program));
        EXPECT_EQ(readFile(serviceMenu()), serviceMenuText(program));
    }
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first unregister" : "second unregister");
        const auto result = run({"--unregister", "--silent", "--", program});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(filesBelow(home.path()), before);
    }
}

TEST_F(Registrar, RegisterAgainPointsTheEntriesAtTheNewProgram)
{
    ASSERT_EQ(run({"--register", "--silent", "--", program}).exitCode, 0);
    const std::string moved = home.file("app/new place/farrowdeck");
    fs::create_directories(fs::path(moved).parent_path());
    fs::copy_file(program, moved);
    fs::permissions(moved, fs::perms(0755));
    const auto result = run({"--register", "--silent", "--", moved});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile(desktopEntry()), desktopEntryText(moved));
    EXPECT_EQ(readFile(serviceMenu()), serviceMenuText(moved));
}

TEST_F(Registrar, DataFolderDefaultsToLocalShareUnderHome)
{
    for (const char* xdg : {"", "XDG_DATA_HOME=relative/data"}) {
        SCOPED_TRACE(xdg);
        std::vector<std::string> env = {"HOME=" + home.path(), "PATH=/usr/bin:/bin"};
        if (*xdg != '\0')
            env.emplace_back(xdg);
        auto result = runProgram(FD_REGISTRAR_PATH, {"--register", "--silent", program}, env);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(readFile(home.file(".local/share/applications/farrowdeck-pack.desktop")),
                  desktopEntryText(program));
        EXPECT_TRUE(fs::exists(home.file(".local/share/kio/servicemenus/farrowdeck-pack.desktop")));
        result = runProgram(FD_REGISTRAR_PATH, {"--unregister", "--silent"}, env);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_FALSE(fs::exists(home.file(".local/share/applications/farrowdeck-pack.desktop")));
        EXPECT_FALSE(fs::exists(home.file(".local/share/kio/servicemenus/farrowdeck-pack.desktop")));
    }
}

TEST_F(Registrar, LeavesAFileOfSomeoneElseUnderItsNameAlone)
{
    struct Case {
        const char* name;
        void (*plant)(const std::string& path);
    };
    const Case cases[] = {
        {"a user's own entry",
         [](const std::string& path) { writeFile(path, "[Desktop Entry]\nName=Mine\nExec=mine %f\n"); }},
        {"a link to an entry of ours",
         [](const std::string& path) {
             writeFile(path + ".real", desktopEntryText("/opt/fd/farrowdeck"));
             fs::create_symlink(path + ".real", path);
         }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        fs::remove_all(dataFolder());
        fs::create_directories(dataFolder() + "/applications");
        row.plant(desktopEntry());
        const auto before = filesBelow(home.path());

        auto result = run({"--register", "--silent", "--", program});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find("left as it is"), std::string::npos) << result.err;
        EXPECT_EQ(filesBelow(home.path()), before);

        result = run({"--unregister", "--silent", "--", program});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(filesBelow(home.path()), before);
    }
}

TEST_F(Registrar, DesktopEntryPassesTheFreedesktopValidator)
{
    const std::string validator = "/usr/bin/desktop-file-validate";
    if (!fs::exists(validator))
        GTEST_SKIP() << "desktop-file-utils is not installed (scripts/install-deps.sh installs it)";
    const std::string awkward = home.file("app/we$ird \"q\" `x` 100% \\ dir/farrowdeck");
    fs::create_directories(fs::path(awkward).parent_path());
    fs::copy_file(program, awkward);
    for (const std::string& target : {program, awkward}) {
        SCOPED_TRACE(target);
        ASSERT_EQ(run({"--register", "--silent", "--", target}).exitCode, 0);
        const auto result = runProgram(validator, {desktopEntry()}, environment);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out + result.err, "");
    }
}

TEST_F(Registrar, RefusesBadRequests)
{
    const std::string script = home.file("app/not-executable");
    writeFile(script, "data");
    fs::permissions(script, fs::perms(0644));
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {"no switch", {program}, 2, "exactly one of --register and --unregister"},
        {"both switches", {"--register", "--unregister", program}, 2, "exactly one"},
        {"register without a program", {"--register", "--silent"}, 2, "program's path"},
        {"two programs", {"--register", program, program}, 2, "program's path once"},
        {"unknown switch", {"--register", "--bogus", program}, 2, "unknown option --bogus"},
        {"relative program", {"--register", "app/farrowdeck"}, 1, "must be absolute"},
        {"missing program", {"--register", home.file("app/missing")}, 1, "cannot find"},
        {"a folder for a program", {"--register", home.file("app")}, 1, "cannot find"},
        {"a program that cannot run", {"--register", script}, 1, "not an executable program"},
        {"a newline in the path", {"--register", home.file("app/a\nb")}, 1, "control character"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const auto result = run(row.arguments);
        EXPECT_EQ(result.exitCode, row.exitCode);
        EXPECT_NE(result.err.find(row.message), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(dataFolder())) << "nothing written";
    }
}

TEST_F(Registrar, ReportsADataFolderItCannotCreate)
{
    writeFile(home.file("blocker"), "a file, not a folder");
    environment[1] = "XDG_DATA_HOME=" + home.file("blocker/data");
    const auto result = run({"--register", "--silent", "--", program});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("cannot create " + home.file("blocker/data/applications")), std::string::npos)
        << result.err;
}

TEST_F(Registrar, WithoutSilentSaysWhatItDid)
{
    auto result = run({"--register", "--", program});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "Registered " + desktopEntry() + "\nRegistered " + serviceMenu() + "\n");
    result = run({"--unregister"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "Removed " + desktopEntry() + "\nRemoved " + serviceMenu() + "\n");
    result = run({"--help"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out.rfind("Usage: farrowdeck-shellext", 0), 0u) << result.out;
}

}  // namespace
}  // namespace farrowdeck
