// The real registrar program, run with a home, data and configuration
// folders of its own.

#include "testkit/Process.h"
#include "shellext/ContextMenuEntries.h"
#include "shellext/ThunarActions.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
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
using test::readFile;
using test::TempDir;
using test::writeFile;

// Runs `program` with exactly the environment given ("NAME=value" entries).
test::ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                               const std::vector<std::string>& environment)
{
    // The tests rely on what is absent as much as on what is set:
    // FoldersDefaultToLocalShareAndConfigUnderHome leaves XDG_CONFIG_HOME out and would fail if
    // the developer's own value leaked in.
    test::ProcessOptions options;
    options.clearEnvironment = true;
    for (const std::string& entry : environment) {
        // The split is at the first "=", so a value may contain more of them. For "HOME=/tmp/x"
        // equals is 4, which gives the name "HOME" and the value from index 5. An entry without
        // "=" becomes a variable with an empty value, and of two entries with one name the later
        // wins.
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
    // Since folders leave no trace in the map, empty folders that remain after an unregister do
    // not count as a difference when two snapshots are compared.
    std::map<std::string, std::string> files;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(item.path(), root).string();
        // Links are tested first because is_regular_file follows them, so a link to a file would
        // otherwise be recorded with the bytes of its target.
        if (item.is_symlink())
            files[relative] = "-> " + fs::read_symlink(item.path()).string();
        else if (item.is_regular_file())
            files[relative] = readFile(item.path().string());
    }
    return files;
}

// Gives the permission bits alone: a regular file's st_mode of 0100755 masked with 07777 is 0755.
// The check is an EXPECT because ASSERT needs a function returning void; after a failed stat the
// zeroed struct makes the result 0.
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
        // An empty script is enough as the program to register, but it has to exist and be
        // executable: RefusesBadRequests shows that a missing path or a file of mode 0644 is
        // turned down.
        writeFile(program, "#!/bin/sh\n");
        fs::permissions(program, fs::perms(0755));
        // XDG_CONFIG_DIRS points at this folder, empty at first, so that Thunar actions installed
        // on the machine running the tests cannot get into the results.
        fs::create_directories(home.file("system"));
    }

    // The environment is read at the time of the call, so a test that changes an entry of it
    // affects the runs that follow.
    test::ProcessResult run(const std::vector<std::string>& arguments) const
    {
        return runProgram(FD_REGISTRAR_PATH, arguments, environment);
    }

    // These paths come from the home folder and not from the environment member. A test that sets
    // another XDG_DATA_HOME has to spell out its paths itself, as dataFolder() still names the
    // default one.
    std::string dataFolder() const { return home.file("data"); }
    std::string configFolder() const { return home.file("config"); }
    std::string nautilusScript() const { return dataFolder() + "/nautilus/scripts/Pack with Farrowdeck"; }
    std::string nemoAction() const { return dataFolder() + "/nemo/actions/farrowdeck-pack.nemo_action"; }
    std::string cajaScript() const { return configFolder() + "/caja/scripts/Pack with Farrowdeck"; }
    std::string serviceMenu() const { return dataFolder() + "/kio/servicemenus/farrowdeck-pack.desktop"; }
    std::string thunarFile() const { return configFolder() + "/Thunar/uca.xml"; }
    std::string legacyEntry() const { return dataFolder() + "/applications/farrowdeck-pack.desktop"; }
    std::string launcher() const { return dataFolder() + "/farrowdeck/pack-with-farrowdeck"; }

    // What the launcher removes once the program is gone: every file of
    // ours, and our action in Thunar's file.
    Leftovers leftovers() const
    {
        // This list goes into the launcher text that tests compare byte for byte with what the
        // registrar wrote, so it has to agree with the registrar's own list. A new kind of entry
        // must be added here, in registeredFiles() and in the expected output of the tests that
        // list the entries.
        return {{launcher(), nautilusScript(), nemoAction(), cajaScript(), serviceMenu()},
                thunarFile(),
                {home.file("system/Thunar/uca.xml")}};
    }

    // What a registration for `target` writes into a home without files.
    std::map<std::string, std::string> registeredFiles(const std::string& target) const
    {
        // The launcher and the two scripts hold the program's path, while the Nemo, KDE and Thunar
        // entries hold the launcher's. Registering another program therefore changes three of the
        // six texts, which QueryReadsTheEntriesBack relies on.
        return {
            {"data/farrowdeck/pack-with-farrowdeck", launcherText(target, leftovers())},
            {"data/nautilus/scripts/Pack with Farrowdeck", launcherText(target, leftovers())},
            {"data/nemo/actions/farrowdeck-pack.nemo_action", nemoActionText(launcher())},
            {"config/caja/scripts/Pack with Farrowdeck", launcherText(target, leftovers())},
            {"data/kio/servicemenus/farrowdeck-pack.desktop", serviceMenuText(launcher())},
            {"config/Thunar/uca.xml", newUcaFile(thunarActionXml(launcher()))},
        };
    }

    // Must stay declared before program and environment: members are initialised in the order of
    // their declaration, and both of those build their values from home.
    TempDir home;
    const std::string program = home.file("app/farrowdeck");
    // Tests address these entries by position: index 1 is XDG_DATA_HOME, and the last one is PATH,
    // which runEntry() replaces through back(). Inserting or reordering entries breaks them
    // without a compile error.
    std::vector<std::string> environment = {"HOME=" + home.path(), "XDG_DATA_HOME=" + home.file("data"),
                                            "XDG_CONFIG_HOME=" + home.file("config"),
                                            "XDG_CONFIG_DIRS=" + home.file("system"), "PATH=/usr/bin:/bin"};
};

// Where both maps have a name the bytes of b win, and names found in a alone stay. It takes a by
// value because that copy is changed and returned.
std::map<std::string, std::string> merged(std::map<std::string, std::string> a,
                                          const std::map<std::string, std::string>& b)
{
    for (const auto& [name, bytes] : b)
        a[name] = bytes;
    return a;
}

TEST_F(Registrar, RegisterWritesExactlyTheEntriesOfEveryFileManager)
{
    // The snapshot holds the program; the data and configuration folders do not exist yet, so the
    // registrar has to create them itself.
    const auto before = filesBelow(home.path());
    const auto result = run({"--register", "--silent", "--", program});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");

    // Comparing whole trees also catches anything extra, such as a temporary file left behind,
    // which checking the six paths one by one would miss.
    EXPECT_EQ(filesBelow(home.path()), merged(before, registeredFiles(program)));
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
    fs::create_directories(dataFolder() + "/kio/servicemenus");
    fs::create_directories(dataFolder() + "/nautilus/scripts");
    fs::create_directories(configFolder() + "/Thunar");
    writeFile(dataFolder() + "/applications/mimeapps.list", "[Default Applications]\n");
    writeFile(dataFolder() + "/kio/servicemenus/other.desktop", "[Desktop Entry]\nType=Service\n");
    writeFile(dataFolder() + "/nautilus/scripts/Mine", "#!/bin/sh\necho mine\n");
    // The XML comment and the tabs are there to show up a rewrite through an XML parser, which
    // could lose or reformat them; the unregister rounds compare these bytes exactly.
    const std::string userActions =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n<action>\n\t<icon></icon>\n"
        "\t<name>Mine</name>\n\t<unique-id>1700000000-1</unique-id>\n\t<command>mine %f</command>\n"
        "</action>\n<!-- keep me -->\n</actions>\n";
    writeFile(thunarFile(), userActions);
    const auto before = filesBelow(home.path());

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first register" : "second register");
        const auto result = run({"--register", "--silent", "--", program});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // Six entries are written, but Thunar's file already exists and is edited in place, so
        // five files are new. With the five files of the snapshot that makes 10, and the second
        // round must not add to them.
        EXPECT_EQ(filesBelow(home.path()).size(), before.size() + 5);
        EXPECT_EQ(readFile(nemoAction()), nemoActionText(launcher()));
        const std::string thunar = readFile(thunarFile());
        // The first and the last match are at the same position unless the action occurs more than
        // once, so a second registration that appended another copy would fail here.
        EXPECT_EQ(thunar.find(thunarActionXml(launcher())), thunar.rfind(thunarActionXml(launcher())))
            << "exactly one action of ours";
        EXPECT_NE(thunar.find("<name>Mine</name>"), std::string::npos);
        EXPECT_NE(thunar.find("<!-- keep me -->"), std::string::npos);
    }
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first unregister" : "second unregister");
        // The second round finds nothing of ours left to remove, and that still has to count as
        // success and print nothing.
        const auto result = run({"--unregister", "--silent", "--", program});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
        // Equality with the snapshot covers the other programs' files as well as the user's Thunar
        // file, which has to return to its original bytes.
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
    fs::create_directories(home.file("system/Thunar"));
    writeFile(home.file("system/Thunar/uca.xml"), systemActions);
    // Taken while the user has no uca.xml, so the comparison at the end demands that the created
    // file is gone and the system's file unchanged.
    const auto before = filesBelow(home.path());

    ASSERT_EQ(run({"--register", "--silent", "--", program}).exitCode, 0);
    const std::string thunar = readFile(thunarFile());
    // A match at position 0, searched for at 0 alone, is a starts-with test. The expected prefix
    // runs up to the newline before the closing "</actions>", so the XML declaration, the DOCTYPE
    // and the system's action must be carried over verbatim, with our action somewhere after them.
    EXPECT_EQ(thunar.rfind(systemActions.substr(0, systemActions.find("\n</actions>")), 0), 0u) << thunar;
    EXPECT_NE(thunar.find(thunarActionXml(launcher())), std::string::npos) << thunar;

    // Unregistering needs no program path; this call leaves it out, while other tests pass one.
    const auto result = run({"--unregister", "--silent"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(filesBelow(home.path()), before);
}

TEST_F(Registrar, RegisterAgainPointsTheEntriesAtTheNewProgram)
{
    ASSERT_EQ(run({"--register", "--silent", "--", program}).exitCode, 0);
    // The folder name contains a space, so the new path also tests how the entries quote the
    // program.
    const std::string moved = home.file("app/new place/farrowdeck");
    fs::create_directories(fs::path(moved).parent_path());
    fs::copy_file(program, moved);
    fs::permissions(moved, fs::perms(0755));
    const auto result = run({"--register", "--silent", "--", moved});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Laying the expected entries over the actual tree changes nothing if each of them is already
    // there with the right bytes. A launcher still naming the old program would be replaced in the
    // merged copy and make the two sides differ.
    EXPECT_EQ(filesBelow(home.path()), merged(filesBelow(home.path()), registeredFiles(moved)));
}

TEST_F(Registrar, FoldersDefaultToLocalShareAndConfigUnderHome)
{
    // The empty string stands for no XDG_DATA_HOME at all. The XDG base directory rules say that a
    // relative path is to be ignored, so the second round must end up in the same .local/share
    // folder as the first.
    for (const char* xdg : {"", "XDG_DATA_HOME=relative/data"}) {
        SCOPED_TRACE(xdg);
        // XDG_CONFIG_HOME is missing in both rounds, which is what makes .config under HOME the
        // expected place for the Thunar and Caja files.
        std::vector<std::string> env = {"HOME=" + home.path(), "PATH=/usr/bin:/bin",
                                        "XDG_CONFIG_DIRS=" + home.file("system")};
        if (*xdg != '\0')
            env.emplace_back(xdg);
        auto result = runProgram(FD_REGISTRAR_PATH, {"--register", "--silent", program}, env);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(readFile(home.file(".local/share/nemo/actions/farrowdeck-pack.nemo_action")),
                  nemoActionText(home.file(".local/share/farrowdeck/pack-with-farrowdeck")));
        EXPECT_TRUE(fs::exists(home.file(".config/Thunar/uca.xml")));
        // Runs with the same variables as the registration, so that it looks in the same default
        // folders; it also clears the entries before the next round.
        result = runProgram(FD_REGISTRAR_PATH, {"--unregister", "--silent"}, env);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_FALSE(fs::exists(home.file(".local/share/nemo/actions/farrowdeck-pack.nemo_action")));
        EXPECT_FALSE(fs::exists(home.file(".config/Thunar/uca.xml")));
        EXPECT_FALSE(fs::exists(home.file(".config/caja/scripts/Pack with Farrowdeck")));
    }
}

TEST_F(Registrar, LeavesAFileOfSomeoneElseUnderItsNameAlone)
{
    struct Case {
        const char* name;
        std::string path;
        // A plain function pointer is enough because the lambdas below capture nothing and are
        // given the path as an argument.
        void (*plant)(const std::string& path);
    };
    // Two rows plant a link, which must be left alone even if what it points to would be
    // acceptable as a file. The last row's XML opens an action without closing it, so it is not
    // well formed and cannot be edited.
    const Case cases[] = {
        {"a user's own script", nautilusScript(),
         [](const std::string& path) { writeFile(path, "#!/bin/sh\necho mine\n"); }},
        {"a link to a script of ours", cajaScript(),
         [](const std::string& path) {
             // The target has the text of a launcher of ours, so judging by contents alone would
             // take the link for our own script; the link itself has to be the reason to leave it.
             writeFile(path + ".real", launcherText("/opt/fd/farrowdeck", {}));
             fs::create_symlink(path + ".real", path);
         }},
        {"a Thunar file that is a link", thunarFile(),
         [](const std::string& path) {
             writeFile(path + ".real", newUcaFile(""));
             fs::create_symlink(path + ".real", path);
         }},
        {"a Thunar file we cannot read as XML", thunarFile(),
         [](const std::string& path) { writeFile(path, "<actions>\n<action>\n</actions>\n"); }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row starts without the entries and the planted file of the row before. The program
        // lies outside these two folders and stays.
        fs::remove_all(dataFolder());
        fs::remove_all(configFolder());
        fs::create_directories(fs::path(row.path).parent_path());
        row.plant(row.path);
        // An empty string marks a planted link, for which the later checks ask only whether it is
        // still a link. That works because the files planted directly are not empty.
        const std::string planted = fs::is_symlink(row.path) ? "" : readFile(row.path);

        auto result = run({"--register", "--silent", "--", program});
        // One refused file makes the whole run end in 1, although the other entries are written,
        // as the Nemo check below confirms.
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find(row.path), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("left as it is"), std::string::npos) << result.err;
        if (planted.empty())
            EXPECT_TRUE(fs::is_symlink(row.path));
        else
            EXPECT_EQ(readFile(row.path), planted);
        // The other file managers got their entries all the same.
        EXPECT_TRUE(fs::exists(nemoAction()));

        result = run({"--unregister", "--silent", "--", program});
        // Someone else's script under our name is no obstacle to unregistering, so those rows end
        // in 0. A Thunar file that is a link or cannot be parsed is still reported as a failure,
        // so those rows end in 1.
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
    // Both files used here lie at the same path, so the name alone cannot decide. This one carries
    // X-Farrowdeck-Registrar=true and must go during registration; the one written later lacks
    // that key and must survive an unregister.
    writeFile(legacyEntry(), "[Desktop Entry]\nType=Application\nName=Pack with Farrowdeck\n"
                             "MimeType=application/octet-stream;text/plain;\nX-Farrowdeck-Registrar=true\n");
    ASSERT_EQ(run({"--register", "--silent", "--", program}).exitCode, 0);
    EXPECT_FALSE(fs::exists(legacyEntry()));

    writeFile(legacyEntry(), "[Desktop Entry]\nName=Someone else's\n");
    ASSERT_EQ(run({"--unregister", "--silent"}).exitCode, 0);
    EXPECT_TRUE(fs::exists(legacyEntry()));
}

TEST_F(Registrar, RefusesBadRequests)
{
    // A file that exists but has no execute bit, to tell "not an executable program" apart from
    // "cannot find".
    const std::string script = home.file("app/not-executable");
    writeFile(script, "data");
    fs::permissions(script, fs::perms(0644));
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int exitCode;
        const char* message;
    };
    // Exit code 2 stands for a malformed command line and 1 for a program path that is refused.
    // The paths with a newline or a percent sign do not exist either, yet the message must be
    // about the character, so that check has to come before the search for the file.
    const Case cases[] = {
        {"no switch", {program}, 2, "exactly one of --register, --unregister and --query"},
        {"both switches", {"--register", "--unregister", program}, 2, "exactly one"},
        {"a query and a change", {"--query", "--unregister", program}, 2, "exactly one"},
        {"register without a program", {"--register", "--silent"}, 2, "program's path"},
        {"two programs", {"--register", program, program}, 2, "program's path once"},
        {"unknown switch", {"--register", "--bogus", program}, 2, "unknown option --bogus"},
        {"relative program", {"--register", "app/farrowdeck"}, 1, "must be absolute"},
        {"missing program", {"--register", home.file("app/missing")}, 1, "cannot find"},
        {"a folder for a program", {"--register", home.file("app")}, 1, "cannot find"},
        {"a program that cannot run", {"--register", script}, 1, "not an executable program"},
        {"a newline in the path", {"--register", home.file("app/a\nb")}, 1, "control character"},
        {"a percent sign in the path", {"--register", home.file("app/100%")}, 1, "field code"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const auto result = run(row.arguments);
        EXPECT_EQ(result.exitCode, row.exitCode);
        EXPECT_NE(result.err.find(row.message), std::string::npos) << result.err;
        // A refused request must fail before the first folder is created. This also keeps the rows
        // independent, with no cleaning up between them.
        EXPECT_FALSE(fs::exists(dataFolder())) << "nothing written";
        EXPECT_FALSE(fs::exists(configFolder())) << "nothing written";
    }
}

TEST_F(Registrar, RefusesADataFolderThatNoEntryCouldName)
{
    // The Nemo, Thunar and Dolphin entries name the launcher under the data
    // folder in their command lines, where a "%" would read as a field code.
    environment[1] = "XDG_DATA_HOME=" + home.file("100% data");
    // The program's own path is acceptable here; the data folder is what gets the request refused.
    // The refusal covers all entries, even Caja's script, which lies in the configuration folder
    // and does not run the launcher.
    const auto result = run({"--register", "--silent", "--", program});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("the entries cannot run " + home.file("100% data") + "/farrowdeck/pack-with-farrowdeck"),
              std::string::npos)
        << result.err;
    EXPECT_FALSE(fs::exists(home.file("100% data")));
    EXPECT_FALSE(fs::exists(configFolder())) << "nothing written";
}

TEST_F(Registrar, ReportsAFolderItCannotCreateAndDoesTheRest)
{
    // No folder can be created below a regular file, whoever runs the test; taking away write
    // permission instead would not stop root.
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
    // The Thunar folder itself is writable, so the message has to name the missing launcher as the
    // reason and not the file's own path.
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
    // The launcher's place is taken by a script that is not ours, which the registrar must neither
    // overwrite nor let its entries run.
    writeFile(launcher(), "#!/bin/sh\necho mine\n");
    const auto result = run({"--register", "--silent", "--", program});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(readFile(launcher()), "#!/bin/sh\necho mine\n");
    // The script still gets the complete text, with the launcher's path among the files to remove,
    // although the registrar did not write that file this time.
    EXPECT_EQ(readFile(nautilusScript()), launcherText(program, leftovers()));
    EXPECT_EQ(readFile(cajaScript()), launcherText(program, leftovers()));
    for (const std::string& entry : {nemoAction(), serviceMenu(), thunarFile()}) {
        EXPECT_FALSE(fs::exists(entry)) << entry;
        EXPECT_NE(result.err.find(entry + " not written"), std::string::npos) << result.err;
    }
}

TEST_F(Registrar, WithoutSilentSaysWhatItDid)
{
    auto result = run({"--register", "--", program});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The whole output is compared, so the order of the lines matters as well: launcher, Nautilus,
    // Nemo, Caja, KDE, Thunar, and the same again for removal.
    EXPECT_EQ(result.out, "Registered " + launcher() + "\nRegistered " + nautilusScript() + "\nRegistered " +
                              nemoAction() + "\nRegistered " + cajaScript() + "\nRegistered " + serviceMenu() +
                              "\nRegistered " + thunarFile() + "\n");
    result = run({"--unregister"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "Removed " + launcher() + "\nRemoved " + nautilusScript() + "\nRemoved " +
                              nemoAction() + "\nRemoved " + cajaScript() + "\nRemoved " + serviceMenu() +
                              "\nRemoved " + thunarFile() + "\n");
    for (const char* help : {"--help", "-h"}) {
        result = run({help});
        EXPECT_EQ(result.exitCode, 0);
        // Tests that the usage text starts the output, while leaving the wording of the rest free.
        EXPECT_EQ(result.out.rfind("Usage: farrowdeck-shellext", 0), 0u) << result.out;
    }
}

TEST_F(Registrar, QueryReadsTheEntriesBack)
{
    // A second runnable program, so that a registration can be valid and still belong to a program
    // other than the one asked about.
    const std::string other = home.file("elsewhere/farrowdeck");
    fs::create_directories(home.file("elsewhere"));
    writeFile(other, "#!/bin/sh\n");
    fs::permissions(other, fs::perms(0755));
    // In the order in which the query prints its lines; the expected text is built by walking this
    // list.
    const std::vector<std::string> everyEntry = {launcher(),  nautilusScript(), nemoAction(),
                                                 cajaScript(), serviceMenu(),    thunarFile()};
    struct Step {
        const char* name;
        // An ASSERT that fails in here leaves just the lambda, so the query of that step still
        // runs and its checks are reported too.
        std::function<void()> change;  // what happens before the query
        std::vector<std::string> query;
        int exitCode;
        std::string state;                                        // of every entry but
        std::vector<std::pair<std::string, std::string>> states;  // these: path, state
    };
    // The steps share one home and build on each other, so their order matters. Exit code 0 means
    // in place, 3 that nothing of ours was found, and 4 that entries are partly missing or out of
    // date. After registering the other program only the launcher and the two scripts are out of
    // date, because the remaining three name the launcher, whose path is unchanged.
    const Step steps[] = {
        {"a fresh account", [] {}, {"--query", "--", program}, 3, "missing", {}},
        {"registered", [&] { ASSERT_EQ(run({"--register", "--silent", "--", program}).exitCode, 0); },
         {"--query", "--", program}, 0, "in place", {}},
        {"Nemo's entry removed behind our back", [&] { fs::remove(nemoAction()); }, {"--query", "--", program}, 4,
         "in place", {{nemoAction(), "missing"}}},
        {"registered for another program", [&] { ASSERT_EQ(run({"--register", "--silent", other}).exitCode, 0); },
         {"--query", "--", program}, 4, "in place",
         {{launcher(), "out of date"}, {nautilusScript(), "out of date"}, {cajaScript(), "out of date"}}},
        {"without a program, any entry of ours is in place", [] {}, {"--query"}, 0, "in place", {}},
        {"a user's own script under our name does not count",
         [&] {
             // Registering again undoes the previous program's entries first; otherwise the
             // launcher and Nautilus's script would still be out of date and the exit code could
             // not be 0.
             ASSERT_EQ(run({"--register", "--silent", program}).exitCode, 0);
             fs::remove(cajaScript());
             writeFile(cajaScript(), "#!/bin/sh\necho mine\n");
         },
         {"--query", "--", program}, 0, "in place", {{cajaScript(), "not ours"}}},
        {"only the user's own Thunar actions left",
         [&] {
             // Unregistering leaves the user's Caja script from the step before, which is why this
             // step and the next still list it as "not ours".
             ASSERT_EQ(run({"--unregister", "--silent"}).exitCode, 0);
             writeFile(thunarFile(), newUcaFile("<action><name>Mine</name></action>\n"));
         },
         {"--query", "--", program}, 3, "missing", {{cajaScript(), "not ours"}}},
        {"an older version's Thunar action", [&] {
             // This action runs the program directly instead of the launcher. It must be
             // recognised as ours but out of date, and that single entry raises the exit code from
             // 3 to 4 while the others are missing.
             writeFile(thunarFile(), newUcaFile(thunarActionXml(program)));
         },
         {"--query", "--", program}, 4, "missing", {{cajaScript(), "not ours"}, {thunarFile(), "out of date"}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        const auto result = run(step.query);
        EXPECT_EQ(result.exitCode, step.exitCode) << result.err;
        EXPECT_EQ(result.err, "");
        std::string expected;
        for (const std::string& path : everyEntry) {
            // The step's common state holds unless the step lists this path with a state of its
            // own.
            std::string state = step.state;
            for (const auto& [changed, its] : step.states)
                if (changed == path)
                    state = its;
            expected += state + ": " + path + " (";
        }
        // Each line ends in the file managers that read the file.
        std::string got;
        std::size_t at = 0;
        while (at < result.out.size()) {
            const std::size_t end = result.out.find('\n', at);
            // Keeps a line up to and including " (", so the names of the file managers are not
            // compared. In "in place: /h/x (Nemo)" the " (" is at 14, and 14 + 2 - 0 copies 16
            // characters. The newline is dropped as well, which is why the expected text has none.
            got += result.out.substr(at, result.out.find(" (", at) + 2 - at);
            // Without a final newline the position jumps to the end of the output, which finishes
            // the loop after the last line.
            at = end == std::string::npos ? result.out.size() : end + 1;
        }
        EXPECT_EQ(got, expected) << result.out;
        // The switch goes in at index 1, before any "--", because behind it the switch would be
        // taken for a program path: "--query -- P" becomes "--query --silent -- P". Silence drops
        // the text, so the exit code has to carry the same answer alone.
        const auto silent = run([&] {
            auto arguments = step.query;
            arguments.insert(arguments.begin() + 1, "--silent");
            return arguments;
        }());
        EXPECT_EQ(silent.exitCode, step.exitCode);
        EXPECT_EQ(silent.out, "");
    }
}

// A PATH of the tools the launcher uses, with notify-send as given: none,
// one that shows the notification (writes its arguments down), or one that
// fails, as it does with no notification service running.
class Uninstalled : public Registrar {
protected:
    enum class Notifier { None, Works, Fails };

    void SetUp() override
    {
        // The override hides the base version, so it has to be called explicitly to get the
        // program and the system folder.
        Registrar::SetUp();
        // With PATH reduced to this one folder, a notify-send installed on the machine cannot be
        // found. A launcher that starts using another tool needs it added to this list.
        for (const char* tool : {"sh", "grep", "rm", "mktemp", "awk", "cmp", "chmod", "mv", "cat"}) {
            for (const char* folder : {"/usr/bin/", "/bin/"}) {
                if (fs::exists(std::string(folder) + tool)) {
                    fs::create_symlink(std::string(folder) + tool, tools.file(tool));
                    // One link per tool: on systems where /bin and /usr/bin are the same folder
                    // the second pass would find the tool again, and create_symlink throws if the
                    // link already exists.
                    break;
                }
            }
        }
    }

    void useNotifier(Notifier notifier)
    {
        // Clears the notifier of an earlier call, so that None really leaves none; removing a file
        // that is not there is no error.
        fs::remove(tools.file("notify-send"));
        if (notifier == Notifier::None)
            return;
        // The working version writes each argument on a line of its own to the file named by
        // NOTIFIED, so a test can check the exact call. The failing one also writes to stderr,
        // which shows whether the launcher lets that noise through.
        writeFile(tools.file("notify-send"), notifier == Notifier::Works
                                                 ? "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$NOTIFIED\"\n"
                                                 : "#!/bin/sh\necho 'no notification service' >&2\nexit 1\n");
        fs::permissions(tools.file("notify-send"), fs::perms(0755));
    }

    // Runs an entry on `file` as the scripts folders run a script: in the
    // file's folder, with its name.
    test::ProcessResult runEntry(const std::string& entry, const std::string& file) const
    {
        std::vector<std::string> env = environment;
        // PATH has to be replaced before anything is appended, as back() would name another entry
        // afterwards.
        env.back() = "PATH=" + tools.path();
        env.push_back("NOTIFIED=" + notified());
        env.push_back("RECORD=" + home.file("record"));
        // The word after the command text becomes $0, the folder $1, and shift drops it, leaving
        // the entry and the file name. For files/report.pdf the shell changes into files and runs
        // the entry with "report.pdf". Because of exec the exit code is the entry's own, and a
        // failed cd stops before the entry runs.
        return runProgram(tools.file("sh"), {"-c", "cd \"$1\" && shift && exec \"$@\"", "sh",
                                              fs::path(file).parent_path().string(), entry,
                                              fs::path(file).filename().string()},
                          env);
    }

    std::string notified() const { return tools.file("notified"); }

    // Kept apart from home so that the tool links and the recorded notification do not turn up in
    // the snapshots of home that the tests compare.
    TempDir tools;
};

TEST_F(Uninstalled, AnEntryWhoseProgramIsGoneRemovesOursAndSaysWhy)
{
    // The user's own Thunar actions and other programs' entries stay.
    const std::string userActions =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n<action>\n\t<icon></icon>\n"
        "\t<name>Mine</name>\n\t<unique-id>1700000000-1</unique-id>\n\t<command>mine %f</command>\n"
        "</action>\n<!-- keep me -->\n</actions>\n";
    const std::string systemActions = "<?xml version=\"1.0\"?>\n<actions>\n  <action>\n    <name>Sys</name>\n"
                                      "  </action>\n</actions>\n";
    struct Case {
        const char* name;
        std::string entry;
        Notifier notifier;
        const char* thunar;  // what was in Thunar's file: "user", "system" or "none"
    };
    // Between them the rows cover both scripts and the launcher, each notifier, and a Thunar file
    // that began as the user's, as a copy of the system's or from nothing.
    const Case cases[] = {
        {"GNOME Files' script, notified", nautilusScript(), Notifier::Works, "user"},
        {"Caja's script, no notify-send", cajaScript(), Notifier::None, "system"},
        {"the launcher (Nemo, Thunar, Dolphin), notify-send failing", launcher(), Notifier::Fails, "none"},
        {"the launcher, notified", launcher(), Notifier::Works, "user"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        fs::remove_all(dataFolder());
        fs::remove_all(configFolder());
        // Rebuilt for each row, as a system action file left from an earlier row would change what
        // registration writes into the user's Thunar file.
        fs::remove_all(home.file("system"));
        fs::remove_all(home.file("files"));
        // A notification recorded by an earlier row would otherwise make the check for its absence
        // fail in the row where notify-send fails.
        fs::remove(notified());
        fs::create_directories(home.file("system"));
        fs::create_directories(dataFolder() + "/kio/servicemenus");
        writeFile(dataFolder() + "/kio/servicemenus/other.desktop", "[Desktop Entry]\nType=Service\n");
        if (std::string(row.thunar) == "user") {
            fs::create_directories(configFolder() + "/Thunar");
            writeFile(thunarFile(), userActions);
        } else if (std::string(row.thunar) == "system") {
            fs::create_directories(home.file("system/Thunar"));
            writeFile(home.file("system/Thunar/uca.xml"), systemActions);
        }
        fs::create_directories(home.file("files"));
        writeFile(home.file("files/report.pdf"), "data");
        // Taken after the user's and other programs' files are planted and before registering, so
        // it is exactly the state the entry has to restore.
        const auto before = filesBelow(home.path());
        ASSERT_EQ(run({"--register", "--silent", "--", program}).exitCode, 0);
        // Makes sure that registration changed something; without this the comparison after the
        // clean-up could pass with nothing ever written.
        ASSERT_NE(filesBelow(home.path()), before);

        // The package was removed without unregistering.
        fs::rename(program, program + ".gone");
        useNotifier(row.notifier);
        const auto result = runEntry(row.entry, home.file("files/report.pdf"));
        // The program has to be back under its name before the trees are compared, since the
        // snapshot contains it, and before the next row registers it again.
        fs::rename(program + ".gone", program);

        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_FALSE(fs::exists(home.file("record"))) << "nothing ran in the program's place";
        EXPECT_EQ(filesBelow(home.path()), before) << "exactly our entries are gone";
        const std::string message =
            program + " is no longer there, so the file managers' \"Pack with Farrowdeck\" entries have been removed.";
        if (row.notifier == Notifier::Works) {
            // One line per argument. The "--" must come before the title and the message, so that
            // notify-send cannot read either as an option.
            EXPECT_EQ(readFile(notified()),
                      "--app-name=Farrowdeck\n--icon=farrowdeck\n--\nPack with Farrowdeck\n" + message + "\n");
            EXPECT_EQ(result.err, "");
        } else {
            EXPECT_FALSE(fs::exists(notified()));
            // Without a notification the message goes to stderr. The comparison is exact, so the
            // failing notifier's own complaint must not appear next to it.
            EXPECT_EQ(result.err, "Pack with Farrowdeck: " + message + "\n");
        }
    }
}

TEST_F(Uninstalled, AThunarFileItCannotEditIsLeftAndNamed)
{
    // Our action joined to the close tag, as the registrar writes it into a
    // file whose root ends on the line of its last action.
    fs::create_directories(configFolder() + "/Thunar");
    // The whole document is on one line, so our action shares a line with the closing tag, a
    // layout the launcher's line-based tools cannot safely take apart.
    writeFile(thunarFile(), "<actions><action><name>Mine</name></action></actions>\n");
    ASSERT_EQ(run({"--register", "--silent", "--", program}).exitCode, 0);
    // Read after registering, so it includes our action: the launcher is expected to leave the
    // file as it was when the entry ran, not as the user first had it.
    const std::string registered = readFile(thunarFile());
    fs::remove(program);
    useNotifier(Notifier::None);
    fs::create_directories(home.file("files"));
    const auto result = runEntry(launcher(), home.file("files/report.pdf"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("Thunar's " + thunarFile() + " could not be changed"), std::string::npos) << result.err;
    EXPECT_EQ(readFile(thunarFile()), registered);
    // Failing on Thunar's file must not stop the rest of the clean-up, so the launcher and the
    // Nemo entry still have to go.
    EXPECT_FALSE(fs::exists(launcher()));
    EXPECT_FALSE(fs::exists(nemoAction()));
    EXPECT_EQ(test::folderEntries(configFolder() + "/Thunar"), std::vector<std::string>{"uca.xml"})
        << "no temporary left behind";
}

}  // namespace
}  // namespace farrowdeck
