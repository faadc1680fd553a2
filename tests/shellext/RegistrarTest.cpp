// The real registrar program, run with a home, data and configuration
// folders of its own.

#include "RegistrarFixture.h"
#include "shellext/ContextMenuEntries.h"
#include "shellext/ThunarActions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace farrowdeck {
namespace {

namespace fs = std::filesystem;
using shellext::launcherText;
using shellext::Leftovers;
using shellext::nemoActionText;
using shellext::newUcaFile;
using shellext::serviceMenuText;
using shellext::thunarActionXml;
using test::filesBelow;
using test::readFile;
using test::Registrar;
using test::runProgram;
using test::writeFile;

// The mask drops the file type and keeps the permission bits: 0100755 becomes 0755. stat() follows
// links, so a link reports its target's mode. If the call fails, the test is marked failed and 0
// is returned.
unsigned modeOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Where both maps have a name, the bytes from `b` win. `a` is taken by value, so the caller's
// snapshot stays as it was.
std::map<std::string, std::string> merged(std::map<std::string, std::string> a,
                                          const std::map<std::string, std::string>& b)
{
    for (const auto& [name, bytes] : b)
        a[name] = bytes;
    return a;
}

TEST_F(Registrar, RegisterWritesExactlyTheEntriesOfEveryFileManager)
{
    // Taken before the run, so the comparison below fails on a file too many as well as on one
    // missing or changed. A registration adds seven: the launcher, an entry for each of the five
    // file managers, and the record of the folders made.
    const auto before = filesBelow(home.path());
    const auto result = run({"--register", "--silent", "--", program});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");

    EXPECT_EQ(filesBelow(home.path()), merged(before, registeredFiles(program)));
    // The snapshot holds only names and bytes, so the modes need checks of their own. Nemo's
    // action and Thunar's file are read as data and need no execute bit.
    EXPECT_EQ(modeOf(launcher()), 0755u) << "the entries run it";
    EXPECT_EQ(modeOf(nautilusScript()), 0755u) << "the file managers run only executable scripts";
    EXPECT_EQ(modeOf(cajaScript()), 0755u);
    EXPECT_EQ(modeOf(nemoAction()), 0644u);
    EXPECT_EQ(modeOf(serviceMenu()), 0755u) << "KDE runs only executable service menus";
    EXPECT_EQ(modeOf(thunarFile()), 0644u);
}

TEST_F(Registrar, UnregisterRemovesExactlyThemAndBothTwiceAreHarmless)
{
    // Other programs' entries in the same folders must survive, and so must
    // the user's own Thunar actions, byte for byte.
    fs::create_directories(dataFolder() + "/applications");
    // These three folders exist before the registration, so they must be missing from the record
    // of folders made that is checked below.
    fs::create_directories(dataFolder() + "/kio/servicemenus");
    fs::create_directories(dataFolder() + "/nautilus/scripts");
    fs::create_directories(configFolder() + "/Thunar");
    writeFile(dataFolder() + "/applications/mimeapps.list", "[Default Applications]\n");
    writeFile(dataFolder() + "/kio/servicemenus/other.desktop", "[Desktop Entry]\nType=Service\n");
    writeFile(dataFolder() + "/nautilus/scripts/Mine", "#!/bin/sh\necho mine\n");
    const std::string userActions =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n<action>\n\t<icon></icon>\n"
        "\t<name>Mine</name>\n\t<unique-id>1700000000-1</unique-id>\n\t<command>mine %f</command>\n"
        "</action>\n<!-- keep me -->\n</actions>\n";
    writeFile(thunarFile(), userActions);
    // Taken once the user's files are in place; this is the exact state that unregistering has to
    // bring back.
    const auto before = filesBelow(home.path());

    // Both rounds must end with the same six added files: the launcher, the Nautilus and Caja
    // scripts, the Nemo action, the service menu and the record. Thunar's file was already counted
    // in `before`.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first register" : "second register");
        const auto result = run({"--register", "--silent", "--", program});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // The five entries (Thunar's is in the user's file) and the record
        // of the folders made for Nemo, Caja and the launcher.
        EXPECT_EQ(filesBelow(home.path()).size(), before.size() + 6);
        // In the second round the folders already exist, yet the record must still name the five
        // that the first round made; otherwise unregistering would leave them behind.
        EXPECT_EQ(readFile(madeFolders()),
                  madeFoldersText({"config/caja/scripts", "data/nemo/actions", "data/farrowdeck", "config/caja",
                                   "data/nemo"}));
        EXPECT_EQ(readFile(nemoAction()), nemoActionText(launcher()));
        // The user's file is edited, not replaced: his action and his comment must still be there
        // next to ours. A second copy of our action would put the last match further on than the
        // first.
        const std::string thunar = readFile(thunarFile());
        EXPECT_EQ(thunar.find(thunarActionXml(launcher())), thunar.rfind(thunarActionXml(launcher())))
            << "exactly one action of ours";
        EXPECT_NE(thunar.find("<name>Mine</name>"), std::string::npos);
        EXPECT_NE(thunar.find("<!-- keep me -->"), std::string::npos);
    }
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first unregister" : "second unregister");
        const auto result = run({"--unregister", "--silent", "--", program});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
        // Compares bytes, so Thunar's file must lose our action without any other change, and the
        // second round must find nothing more to take away.
        EXPECT_EQ(filesBelow(home.path()), before);
    }
}

TEST_F(Registrar, ThunarStartsFromTheSystemActionsAndGivesThemBack)
{
    // Without a uca.xml of their own a user sees the system's actions; the
    // file we create must keep showing them, and goes again on unregister.
    const std::string systemActions =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE actions [\n  <!ELEMENT actions (action)+>\n]>\n"
        "<actions>\n\n  <action>\n    <name>Open Terminal Here</name>\n    <command>x %f</command>\n"
        "  </action>\n\n</actions>\n";
    // The fixture points XDG_CONFIG_DIRS at this folder, which makes it the system-wide
    // configuration for the registrar.
    fs::create_directories(home.file("system/Thunar"));
    writeFile(home.file("system/Thunar/uca.xml"), systemActions);
    const auto before = filesBelow(home.path());

    ASSERT_EQ(run({"--register", "--silent", "--", program}).exitCode, 0);
    const std::string thunar = readFile(thunarFile());
    // rfind() with position 0 can match only at the very start, so this asks whether the new file
    // begins with the system's text. The part compared ends before the closing actions tag, since
    // our action goes in ahead of that tag.
    EXPECT_EQ(thunar.rfind(systemActions.substr(0, systemActions.find("\n</actions>")), 0), 0u) << thunar;
    EXPECT_NE(thunar.find(thunarActionXml(launcher())), std::string::npos) << thunar;

    // No program is named here: removal has to work without one.
    const auto result = run({"--unregister", "--silent"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The user had no uca.xml before, so the one created has to be gone again, and the system's
    // file must be untouched.
    EXPECT_EQ(filesBelow(home.path()), before);
}

TEST_F(Registrar, RegisterAgainPointsTheEntriesAtTheNewProgram)
{
    ASSERT_EQ(run({"--register", "--silent", "--", program}).exitCode, 0);
    // The space in the folder name also checks that the entries can carry such a path.
    const std::string moved = home.file("app/new place/farrowdeck");
    fs::create_directories(fs::path(moved).parent_path());
    fs::copy_file(program, moved);
    fs::permissions(moved, fs::perms(0755));
    const auto result = run({"--register", "--silent", "--", moved});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Laying the expected files over the present ones changes nothing only if each is there
    // already with the right bytes, so an entry still naming the old program would show. The
    // record is among them and must still list all ten folders, though the second run found them
    // in place.
    EXPECT_EQ(filesBelow(home.path()), merged(filesBelow(home.path()), registeredFiles(moved)));
}

TEST_F(Registrar, FoldersDefaultToLocalShareAndConfigUnderHome)
{
    // One round leaves XDG_DATA_HOME out, the other sets a relative path. The XDG base directory
    // rules call for absolute paths, so a relative one must count as not set, and both rounds must
    // use the same folders.
    for (const char* xdg : {"", "XDG_DATA_HOME=relative/data"}) {
        SCOPED_TRACE(xdg);
        // Built from scratch and not from the fixture's environment, which sets the XDG folders.
        // XDG_CONFIG_DIRS stays, so that the system's own Thunar actions are kept out.
        std::vector<std::string> env = {"HOME=" + home.path(), "PATH=/usr/bin:/bin",
                                        "XDG_CONFIG_DIRS=" + home.file("system")};
        if (*xdg != '\0')
            env.emplace_back(xdg);
        auto result = runProgram(FD_REGISTRAR_PATH, {"--register", "--silent", program}, env);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(readFile(home.file(".local/share/nemo/actions/farrowdeck-pack.nemo_action")),
                  nemoActionText(home.file(".local/share/farrowdeck/pack-with-farrowdeck")));
        EXPECT_TRUE(fs::exists(home.file(".config/Thunar/uca.xml")));
        // Removal gets the same environment, because that is how it finds the folders the entries
        // were written to.
        result = runProgram(FD_REGISTRAR_PATH, {"--unregister", "--silent"}, env);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_FALSE(fs::exists(home.file(".local/share/nemo/actions/farrowdeck-pack.nemo_action")));
        EXPECT_FALSE(fs::exists(home.file(".config/Thunar/uca.xml")));
        EXPECT_FALSE(fs::exists(home.file(".config/caja/scripts/Pack with Farrowdeck")));
    }
}

TEST_F(Registrar, LeavesAFileOfSomeoneElseUnderItsNameAlone)
{
    // `plant` is a plain function pointer, which works because the lambdas capture nothing and get
    // the path as an argument.
    struct Case {
        const char* name;
        std::string path;
        void (*plant)(const std::string& path);
    };
    const Case cases[] = {
        {"a user's own script", nautilusScript(),
         [](const std::string& path) { writeFile(path, "#!/bin/sh\necho mine\n"); }},
        {"a link to a script of ours", cajaScript(),
         [](const std::string& path) {
             // The link leads to a script with our own text, so the contents cannot be the reason
             // for leaving it alone; only its being a link can.
             writeFile(path + ".real", launcherText("/opt/fd/farrowdeck", {}));
             fs::create_symlink(path + ".real", path);
         }},
        {"a Thunar file that is a link", thunarFile(),
         [](const std::string& path) {
             // The target is again a file in our own form, so the link itself is what stops the
             // registrar.
             writeFile(path + ".real", newUcaFile(""));
             fs::create_symlink(path + ".real", path);
         }},
        {"a Thunar file we cannot read as XML", thunarFile(),
         [](const std::string& path) { writeFile(path, "<actions>\n<action>\n</actions>\n"); }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Clears what the row before left, and then makes only the folder the planted file needs.
        fs::remove_all(dataFolder());
        fs::remove_all(configFolder());
        fs::create_directories(fs::path(row.path).parent_path());
        row.plant(row.path);
        // For a link nothing is read, and the checks below then ask only whether it is still a
        // link; for a file they compare the bytes.
        const std::string planted = fs::is_symlink(row.path) ? "" : readFile(row.path);

        // Exit code 1 tells the caller that something was left out, even though the other entries
        // are written.
        auto result = run({"--register", "--silent", "--", program});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find(row.path), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("left as it is"), std::string::npos) << result.err;
        if (planted.empty())
            EXPECT_TRUE(fs::is_symlink(row.path));
        else
            EXPECT_EQ(readFile(row.path), planted);
        // The other file managers got their entries all the same.
        EXPECT_TRUE(fs::exists(nemoAction()));

        // Leaving someone else's script alone does not make a removal fail, but a Thunar file that
        // is a link or is not well-formed XML still gives exit code 1.
        result = run({"--unregister", "--silent", "--", program});
        EXPECT_EQ(result.exitCode, row.path == thunarFile() ? 1 : 0) << result.err;
        EXPECT_FALSE(fs::exists(nemoAction()));
        if (planted.empty())
            EXPECT_TRUE(fs::is_symlink(row.path));
        else
            EXPECT_EQ(readFile(row.path), planted);
    }
}

TEST_F(Registrar, RemovesTheOpenWithEntryOfEarlierVersions)
{
    // It named text/plain and so took over text files; only ours goes.
    fs::create_directories(dataFolder() + "/applications");
    writeFile(legacyEntry(), "[Desktop Entry]\nType=Application\nName=Pack with Farrowdeck\n"
                             "MimeType=application/octet-stream;text/plain;\nX-Farrowdeck-Registrar=true\n");
    // Registering cleans up too: the old entry carries the X-Farrowdeck-Registrar line and is
    // removed without an unregister.
    ASSERT_EQ(run({"--register", "--silent", "--", program}).exitCode, 0);
    EXPECT_FALSE(fs::exists(legacyEntry()));

    // The same file name without that line is someone else's, so removal must leave it.
    writeFile(legacyEntry(), "[Desktop Entry]\nName=Someone else's\n");
    ASSERT_EQ(run({"--unregister", "--silent"}).exitCode, 0);
    EXPECT_TRUE(fs::exists(legacyEntry()));
}

TEST_F(Registrar, RefusesBadRequests)
{
    // Absolute and present, so it passes the earlier checks and fails only for want of the execute
    // bit.
    const std::string script = home.file("app/not-executable");
    writeFile(script, "data");
    fs::permissions(script, fs::perms(0644));
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int exitCode;
        const char* message;
    };
    // Exit code 2 is for a command line that makes no sense, 1 for a clear request that cannot be
    // carried out. The last two paths do not exist, yet the message expected is about the
    // character and not "cannot find", so the characters must be checked before the file is looked
    // for.
    const Case cases[] = {
        {"no switch", {program}, 2, "exactly one of --register, --unregister and --query"},
        {"both switches", {"--register", "--unregister", program}, 2, "exactly one"},
        {"a query and a change", {"--query", "--unregister", program}, 2, "exactly one"},
        {"two programs", {"--register", program, program}, 2, "program's path once"},
        {"unknown switch", {"--register", "--bogus", program}, 2, "unknown option --bogus"},
        {"relative program", {"--register", "app/farrowdeck"}, 1, "must be absolute"},
        {"missing program", {"--register", home.file("app/missing")}, 1, "cannot find"},
        {"a folder for a program", {"--register", home.file("app")}, 1, "cannot find"},
        {"a program that cannot run", {"--register", script}, 1, "not an executable program"},
        {"a newline in the path", {"--register", home.file("app/a\nb")}, 1, "control character"},
        {"a percent sign in the path", {"--register", home.file("app/100%")}, 1, "field code"},
    };
    // The rows share one home without any clearing in between, which works because each of them
    // must write nothing. If one did write, the rows after it would fail as well.
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const auto result = run(row.arguments);
        EXPECT_EQ(result.exitCode, row.exitCode);
        EXPECT_NE(result.err.find(row.message), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(dataFolder())) << "nothing written";
        EXPECT_FALSE(fs::exists(configFolder())) << "nothing written";
    }
}

// Replaces the fixture's second environment entry, so it depends on XDG_DATA_HOME staying at index
// 1 there.
TEST_F(Registrar, RefusesADataFolderThatNoEntryCouldName)
{
    // The Nemo, Thunar and Dolphin entries name the launcher under the data
    // folder in their command lines, where a "%" would read as a field code.
    environment[1] = "XDG_DATA_HOME=" + home.file("100% data");
    const auto result = run({"--register", "--silent", "--", program});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("the entries cannot run " + home.file("100% data") + "/farrowdeck/pack-with-farrowdeck"),
              std::string::npos)
        << result.err;
    EXPECT_FALSE(fs::exists(home.file("100% data")));
    // The request is refused as a whole: not even Caja's script is written, although scripts start
    // the program themselves.
    EXPECT_FALSE(fs::exists(configFolder())) << "nothing written";
}

TEST_F(Registrar, ReportsAFolderItCannotCreateAndDoesTheRest)
{
    // A regular file in the middle of a path makes creating folders below it fail for any user,
    // even root, which a folder without write permission would not.
    writeFile(home.file("blocker"), "a file, not a folder");
    environment[1] = "XDG_DATA_HOME=" + home.file("blocker/data");
    const auto result = run({"--register", "--silent", "--", program});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("cannot create " + home.file("blocker/data/nautilus/scripts")), std::string::npos)
        << result.err;
    // Caja's script starts the program itself; Thunar's action would run
    // the launcher, which could not be written, and so is not written.
    EXPECT_TRUE(fs::exists(cajaScript()));
    EXPECT_FALSE(fs::exists(thunarFile()));
    // The launcher's path is spelled out because launcher() and dataFolder() go by the fixture's
    // home and do not follow the changed environment.
    EXPECT_NE(result.err.find(thunarFile() + " not written: its entry would run " + home.file("blocker/data") +
                              "/farrowdeck/pack-with-farrowdeck, which is not there"),
              std::string::npos)
        << result.err;
}

TEST_F(Registrar, EntriesThatRunTheLauncherNeedIt)
{
    // Someone else's file where the launcher goes: the scripts start the
    // program themselves and are written; Nemo, Dolphin and Thunar are not.
    fs::create_directories(fs::path(launcher()).parent_path());
    // Carries no mark of ours, so the registrar may neither overwrite it nor let its own entries
    // run it.
    writeFile(launcher(), "#!/bin/sh\necho mine\n");
    const auto result = run({"--register", "--silent", "--", program});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(readFile(launcher()), "#!/bin/sh\necho mine\n");
    EXPECT_EQ(readFile(nautilusScript()), launcherText(program, leftovers()));
    EXPECT_EQ(readFile(cajaScript()), launcherText(program, leftovers()));
    // Each of the three must be missing and must also be named in an error of its own, so that the
    // user learns which file managers went without.
    for (const std::string& entry : {nemoAction(), serviceMenu(), thunarFile()}) {
        EXPECT_FALSE(fs::exists(entry)) << entry;
        EXPECT_NE(result.err.find(entry + " not written"), std::string::npos) << result.err;
    }
}

TEST_F(Registrar, WithoutSilentSaysWhatItDid)
{
    auto result = run({"--register", "--", program});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The order is part of what is checked: the launcher comes first, as other entries depend on
    // it, and Thunar's file last.
    EXPECT_EQ(result.out, "Registered " + launcher() + "\nRegistered " + nautilusScript() + "\nRegistered " +
                              nemoAction() + "\nRegistered " + cajaScript() + "\nRegistered " + serviceMenu() +
                              "\nRegistered " + thunarFile() + "\n");
    result = run({"--unregister"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::string removedFolders;
    // Longest path first, with ties in name order: data/kio/servicemenus and data/nautilus/scripts
    // have 21 characters each, config/caja/scripts 19, and so on down to data/kio with 8. A
    // folder's path is longer than its parent's, so each folder is gone before its parent is
    // tried.
    for (const char* folder : {"data/kio/servicemenus", "data/nautilus/scripts", "config/caja/scripts",
                               "data/nemo/actions", "data/farrowdeck", "config/Thunar", "data/nautilus",
                               "config/caja", "data/nemo", "data/kio"})
        removedFolders += "Removed the empty folder " + home.file(folder) + "\n";
    EXPECT_EQ(result.out, "Removed " + launcher() + "\nRemoved " + nautilusScript() + "\nRemoved " +
                              nemoAction() + "\nRemoved " + cajaScript() + "\nRemoved " + serviceMenu() +
                              "\nRemoved " + thunarFile() +
                              "\nA running Thunar keeps showing \"Pack with Farrowdeck\" until it is restarted: "
                              "restart Thunar (thunar -q ends it)\n" +
                              removedFolders);
    // The hint about a running Thunar must stay away too, since this time no action was taken out.
    result = run({"--unregister"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "") << "nothing to remove, nothing to restart";
    for (const char* help : {"--help", "-h"}) {
        result = run({help});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out.rfind("Usage: farrowdeck-shellext", 0), 0u) << result.out;
    }
}

TEST_F(Registrar, RegisterWithoutAProgramTakesTheOneBesideIt)
{
    // As installed: the registrar and the program in one folder.
    const std::string registrar = home.file("app/farrowdeck-shellext");
    // The registrar looks in its own folder, so it is copied next to the program that SetUp placed
    // in app/.
    fs::copy_file(FD_REGISTRAR_PATH, registrar);
    fs::permissions(registrar, fs::perms(0755));
    auto result = runProgram(registrar, {"--register", "--silent"}, environment);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile(launcher()), launcherText(program, leftovers()));
    // A query gives 0 when every entry is in place for the program named; compare the 4 it gives
    // for missing ones further down.
    EXPECT_EQ(runProgram(registrar, {"--query", "--silent", "--", program}, environment).exitCode, 0);

    // Without one there, it says which it looked for and writes nothing.
    ASSERT_EQ(runProgram(registrar, {"--unregister", "--silent"}, environment).exitCode, 0);
    fs::remove(program);
    result = runProgram(registrar, {"--register", "--silent"}, environment);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "farrowdeck-shellext: cannot find " + program + "\n");
    EXPECT_FALSE(fs::exists(launcher()));
}

TEST_F(Registrar, UnregisterRemovesTheFoldersItMadeOnceEmptyAndNoOther)
{
    // Every folder below the home, the bases included.
    const auto folders = [&] {
        // Links are left out explicitly because is_directory() follows them. The iterator does not
        // go into linked folders, so what lies behind a link is listed only under its real path.
        std::set<std::string> found;
        for (const auto& item : fs::recursive_directory_iterator(home.path()))
            if (item.is_directory() && !item.is_symlink())
                found.insert(fs::relative(item.path(), home.path()).string());
        return found;
    };
    // std::function and not function pointers, because these steps capture the fixture to reach
    // its paths and run().
    struct Case {
        const char* name;
        std::function<void()> before;  // ahead of the registration
        std::function<void()> after;   // between it and the removal
        std::set<std::string> kept;    // beyond what stood before
    };
    // In a fresh home the registrar makes data and config as well, but both stay after the
    // removal, so they appear under `kept`. When the user already has data/nautilus/scripts, data
    // is in the earlier snapshot and only config is new. His file in data/nemo/actions keeps that
    // folder and, through it, data/nemo.
    const Case cases[] = {
        {"a fresh home", [] {}, [] {}, {"config", "data"}},
        {"the user's own empty scripts folder", [&] { fs::create_directories(dataFolder() + "/nautilus/scripts"); },
         [] {}, {"config"}},
        {"a file of the user's in a folder made for Nemo", [] {},
         [&] { writeFile(dataFolder() + "/nemo/actions/mine.nemo_action", "[Nemo Action]\n"); },
         {"config", "data", "data/nemo", "data/nemo/actions"}},
        {"registered twice", [] {}, [&] { ASSERT_EQ(run({"--register", "--silent", program}).exitCode, 0); },
         {"config", "data"}},
        {"Thunar's own files in its folder", [] {},
         [&] { writeFile(configFolder() + "/Thunar/accels.scm", "; Thunar's\n"); },
         {"config", "config/Thunar", "data"}},
        {"a link in a made folder's place", [] {},
         [&] {
             // The recorded path data/kio/servicemenus now leads through the link to an empty
             // folder elsewhere. Removing by path alone would delete that folder, which the
             // registrar did not make, so it has to be kept.
             fs::remove_all(dataFolder() + "/kio");
             fs::create_directories(home.file("elsewhere/servicemenus"));
             fs::create_symlink(home.file("elsewhere"), dataFolder() + "/kio");
         },
         {"config", "data", "elsewhere", "elsewhere/servicemenus"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        fs::remove_all(dataFolder());
        fs::remove_all(configFolder());
        fs::remove_all(home.file("elsewhere"));
        row.before();
        // Taken after the row's own preparation and ahead of the registration, so folders the user
        // made count as his.
        const auto before = folders();
        ASSERT_EQ(run({"--register", "--silent", program}).exitCode, 0);
        row.after();
        const auto result = run({"--unregister", "--silent"});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        std::set<std::string> expected = before;
        expected.insert(row.kept.begin(), row.kept.end());
        EXPECT_EQ(folders(), expected);
        // The record goes even when some of the folders it lists had to stay.
        EXPECT_FALSE(fs::exists(madeFolders()));
    }
}

TEST_F(Registrar, QueryNamesThunarsActionWhenOnlyItIsGone)
{
    ASSERT_EQ(run({"--register", "--silent", program}).exitCode, 0);
    // A well-formed file holding only the user's action: the file is present and our action alone
    // is missing, so the query has to look inside it.
    const std::string userActions = newUcaFile("<action><name>Mine</name></action>\n");
    writeFile(thunarFile(), userActions);
    auto result = run({"--query", "--", program});
    EXPECT_EQ(result.exitCode, 4);
    // The newline in front means the line must start on its own and cannot be the first of the
    // output.
    EXPECT_NE(result.out.find("\nmissing: the \"Pack with Farrowdeck\" action in " + thunarFile() + " (Thunar)\n"),
              std::string::npos)
        << result.out;
    // With the whole file gone, the message names the file and no longer the action in it; the
    // exit code stays 4.
    fs::remove(thunarFile());
    result = run({"--query", "--", program});
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_NE(result.out.find("\nmissing: " + thunarFile() + " (Thunar)\n"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace farrowdeck
