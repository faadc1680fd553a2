// What the entries do on their own once registered: the registrar reads
// them back (--query), and an entry whose program is gone removes them all
// and says why.

#include "RegistrarFixture.h"
#include "shellext/ContextMenuEntries.h"
#include "shellext/ThunarActions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace farrowdeck {
namespace {

namespace fs = std::filesystem;
using shellext::newUcaFile;
using shellext::thunarActionXml;
using test::filesBelow;
using test::readFile;
using test::Registrar;
using test::runProgram;
using test::TempDir;
using test::writeFile;

// The steps run in order on one account, each building on the files the one before left, so they
// cannot be reordered or run singly. After each change the query is made twice, once with its
// report and once silently, and the exit code must be the same.
TEST_F(Registrar, QueryReadsTheEntriesBack)
{
    const std::string other = home.file("elsewhere/farrowdeck");
    fs::create_directories(home.file("elsewhere"));
    writeFile(other, "#!/bin/sh\n");
    fs::permissions(other, fs::perms(0755));
    // The program as the package's link on PATH names it.
    const std::string link = home.file("bin/farrowdeck");
    // The order matters: it is the order in which the query prints its lines, and the expected
    // text below is built in the same order.
    const std::vector<std::string> everyEntry = {launcher(),  nautilusScript(), nemoAction(),
                                                 cajaScript(), serviceMenu(),    thunarFile()};
    // The exit codes sum up the entries: 0 when ours are in place, 3 when there are none of ours,
    // 4 when some are missing or out of date. A file that is not ours does not count against the
    // result, as the step with the user's own Caja script shows.
    struct Step {
        const char* name;
        std::function<void()> change;  // what happens before the query
        std::vector<std::string> query;
        int exitCode;
        std::string state;                                        // of every entry but
        std::vector<std::pair<std::string, std::string>> states;  // these: path, state
    };
    const Step steps[] = {
        {"a fresh account", [] {}, {"--query", "--", program}, 3, "missing", {}},
        {"registered", [&] { ASSERT_EQ(run({"--register", "--silent", "--", program}).exitCode, 0); },
         {"--query", "--", program}, 0, "in place", {}},
        {"registered through a link to the program",
         [&] {
             fs::create_directories(home.file("bin"));
             // The target is relative to the link's own folder, so bin/farrowdeck leads to
             // app/farrowdeck next to it.
             fs::create_symlink("../app/farrowdeck", link);
             ASSERT_EQ(run({"--register", "--silent", "--", link}).exitCode, 0);
             // The launcher keeps the path it was given, not the one the link leads to. The
             // queries that follow must still match by either path, so comparing the two names as
             // text would not do.
             ASSERT_NE(readFile(launcher()).find("program='" + link + "'"), std::string::npos);
         },
         {"--query", "--", program}, 0, "in place", {}},
        {"asked through the link", [] {}, {"--query", "--", link}, 0, "in place", {}},
        {"Nemo's entry removed behind our back", [&] { fs::remove(nemoAction()); }, {"--query", "--", program}, 4,
         "in place", {{nemoAction(), "missing"}}},
        {"registered for another program", [&] { ASSERT_EQ(run({"--register", "--silent", other}).exitCode, 0); },
         {"--query", "--", program}, 4, "in place",
         {{launcher(), "out of date"}, {nautilusScript(), "out of date"}, {cajaScript(), "out of date"}}},
        {"without a program, any entry of ours is in place", [] {}, {"--query"}, 0, "in place", {}},
        {"a user's own script under our name does not count",
         [&] {
             // Registers again for the usual program, which puts right the three files that the
             // step before last left out of date.
             ASSERT_EQ(run({"--register", "--silent", program}).exitCode, 0);
             fs::remove(cajaScript());
             writeFile(cajaScript(), "#!/bin/sh\necho mine\n");
         },
         {"--query", "--", program}, 0, "in place", {{cajaScript(), "not ours"}}},
        {"only the user's own Thunar actions left",
         [&] {
             // The user's script under Caja's name survives this, which is why the remaining steps
             // still expect "not ours" for it.
             ASSERT_EQ(run({"--unregister", "--silent"}).exitCode, 0);
             // The unregistration took away the folder it had made.
             ASSERT_FALSE(fs::exists(configFolder() + "/Thunar"));
             fs::create_directories(configFolder() + "/Thunar");
             writeFile(thunarFile(), newUcaFile("<action><name>Mine</name></action>\n"));
         },
         {"--query", "--", program}, 3, "missing", {{cajaScript(), "not ours"}, {thunarFile(), "action missing"}}},
        {"an older version's Thunar action", [&] {
             // Here the action is written straight from thunarActionXml() with the program's path.
             // It is the one trace of ours left, yet it turns the exit code from 3 into 4.
             writeFile(thunarFile(), newUcaFile(thunarActionXml(program)));
         },
         {"--query", "--", program}, 4, "missing", {{cajaScript(), "not ours"}, {thunarFile(), "out of date"}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // A failed ASSERT inside a change leaves only that function, so the query below still runs
        // and may report follow-on failures.
        step.change();
        const auto result = run(step.query);
        EXPECT_EQ(result.exitCode, step.exitCode) << result.err;
        EXPECT_EQ(result.err, "");
        std::string expected;
        for (const std::string& path : everyEntry) {
            // The step's general state holds unless the path is listed with one of its own.
            // "action missing" is not a state the query prints, but a mark that selects the longer
            // wording below.
            std::string state = step.state;
            for (const auto& [changed, its] : step.states)
                if (changed == path)
                    state = its;
            // Thunar's file is there, without our action: the line says so.
            if (state == "action missing")
                expected += "missing: the \"Pack with Farrowdeck\" action in " + path + " (";
            else
                expected += state + ": " + path + " (";
        }
        // Each line ends in the file managers that read the file.
        std::string got;
        // Cuts each line just after its first " (" and joins the pieces without newlines, the same
        // shape as the expected text. A last line without a newline ends the loop as well.
        std::size_t at = 0;
        while (at < result.out.size()) {
            const std::size_t end = result.out.find('\n', at);
            got += result.out.substr(at, result.out.find(" (", at) + 2 - at);
            at = end == std::string::npos ? result.out.size() : end + 1;
        }
        EXPECT_EQ(got, expected) << result.out;
        // The option goes in directly after --query, because anything after "--" is taken as a
        // path. A copy is changed, so the step itself stays as it was.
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
    // With None the command is not found at all, with Fails it is found and exits with 1. The
    // launcher must fall back to standard error in both cases.
    enum class Notifier { None, Works, Fails };

    void SetUp() override
    {
        Registrar::SetUp();
        // The entries later run with this folder as their whole PATH, so a tool missing from this
        // list does not exist for them. If the launcher starts to use another command, it has to
        // be added here.
        for (const char* tool : {"sh", "grep", "rm", "rmdir", "mktemp", "awk", "cmp", "chmod", "mv", "cat"}) {
            for (const char* folder : {"/usr/bin/", "/bin/"}) {
                // The first folder that has the tool wins. Without the break, a tool present in
                // both would fail on creating the same link twice.
                if (fs::exists(std::string(folder) + tool)) {
                    fs::create_symlink(std::string(folder) + tool, tools.file(tool));
                    break;
                }
            }
        }
    }

    void useNotifier(Notifier notifier)
    {
        // Clears what an earlier case installed. Removing a file that is not there is no error.
        fs::remove(tools.file("notify-send"));
        if (notifier == Notifier::None)
            return;
        // The working one writes its arguments one per line, so the test can compare them exactly.
        // The failing one prints to standard error, and the launcher must keep that text out of
        // its own message.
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
        // Overwrites the last variable, so this relies on the fixture keeping PATH at the end of
        // its environment. Add variables after this line, not before it.
        env.back() = "PATH=" + tools.path();
        env.push_back("NOTIFIED=" + notified());
        env.push_back("RECORD=" + home.file("record"));
        // The shell changes into the file's folder and then becomes the entry, with the bare file
        // name as its argument. The folder must exist for that; the file itself need not.
        return runProgram(tools.file("sh"), {"-c", "cd \"$1\" && shift && exec \"$@\"", "sh",
                                              fs::path(file).parent_path().string(), entry,
                                              fs::path(file).filename().string()},
                          env);
    }

    // Lies in the tools folder and not in the home, so the record of a notification does not
    // disturb the comparison of the home's files.
    std::string notified() const { return tools.file("notified"); }

    TempDir tools;
};

// Each case registers, takes the program away, runs one entry, and expects the home to look as it
// did before registering. The cases differ in the entry that is run, in how the message can be
// shown, and in what Thunar had before.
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
    const Case cases[] = {
        {"GNOME Files' script, notified", nautilusScript(), Notifier::Works, "user"},
        {"Caja's script, no notify-send", cajaScript(), Notifier::None, "system"},
        {"the launcher (Nemo, Thunar, Dolphin), notify-send failing", launcher(), Notifier::Fails, "none"},
        {"the launcher, notified", launcher(), Notifier::Works, "user"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // The cases share one home, so what the one before left is cleared first. Otherwise its
        // Thunar file could decide the outcome of the next.
        fs::remove_all(dataFolder());
        fs::remove_all(configFolder());
        fs::remove_all(home.file("system"));
        fs::remove_all(home.file("files"));
        fs::remove(notified());
        fs::create_directories(home.file("system"));
        // This folder exists before registration and holds another program's file, so it must
        // outlast the clean-up. The nemo folder, by contrast, exists only because of the
        // registration and must go.
        fs::create_directories(dataFolder() + "/kio/servicemenus");
        writeFile(dataFolder() + "/kio/servicemenus/other.desktop", "[Desktop Entry]\nType=Service\n");
        if (std::string(row.thunar) == "user") {
            fs::create_directories(configFolder() + "/Thunar");
            writeFile(thunarFile(), userActions);
        } else if (std::string(row.thunar) == "system") {
            // Here the user has no Thunar file but the system has one. Whatever registration
            // writes for the user must be gone afterwards, since the comparison below allows no
            // extra file.
            fs::create_directories(home.file("system/Thunar"));
            writeFile(home.file("system/Thunar/uca.xml"), systemActions);
        }
        fs::create_directories(home.file("files"));
        writeFile(home.file("files/report.pdf"), "data");
        // Taken after the user's files are in place and before registration, so it is the exact
        // state to which the clean-up must return.
        const auto before = filesBelow(home.path());
        ASSERT_EQ(run({"--register", "--silent", "--", program}).exitCode, 0);
        // Proves that registration added something. Without it, the comparison at the end could
        // pass although nothing was ever written or removed.
        ASSERT_NE(filesBelow(home.path()), before);

        // The package was removed without unregistering.
        fs::rename(program, program + ".gone");
        useNotifier(row.notifier);
        const auto result = runEntry(row.entry, home.file("files/report.pdf"));
        // Must happen before the files are compared, because the program lies in the home and was
        // there when the first list was taken.
        fs::rename(program + ".gone", program);

        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_FALSE(fs::exists(home.file("record"))) << "nothing ran in the program's place";
        EXPECT_EQ(filesBelow(home.path()), before) << "exactly our entries are gone";
        EXPECT_FALSE(fs::exists(dataFolder() + "/nemo")) << "the folders made for them are gone too";
        EXPECT_FALSE(fs::exists(dataFolder() + "/farrowdeck"));
        EXPECT_TRUE(fs::is_directory(dataFolder() + "/kio/servicemenus")) << "one of the user's stays";
        const std::string message =
            program + " is no longer there, so the file managers' \"Pack with Farrowdeck\" entries have been removed.";
        if (row.notifier == Notifier::Works) {
            // Each argument stands on its own line: two options, the "--" that ends them, the
            // title and the message. When the notification works, nothing may appear on standard
            // error as well.
            EXPECT_EQ(readFile(notified()),
                      "--app-name=Farrowdeck\n--icon=farrowdeck\n--\nPack with Farrowdeck\n" + message + "\n");
            EXPECT_EQ(result.err, "");
        } else {
            EXPECT_FALSE(fs::exists(notified()));
            // The exact comparison also rules out stray output, such as the shell's complaint
            // about a missing notify-send or the failing one's own text.
            EXPECT_EQ(result.err, "Pack with Farrowdeck: " + message + "\n");
        }
    }
}

// Covers the case where the clean-up succeeds in part: Thunar's file stays as it is and is named
// in the message, while the other entries are still removed.
TEST_F(Uninstalled, AThunarFileItCannotEditIsLeftAndNamed)
{
    // Our action joined to the close tag, as the registrar writes it into a
    // file whose root ends on the line of its last action.
    fs::create_directories(configFolder() + "/Thunar");
    // With everything on a single line, the close tag shares its line with the last action, which
    // leaves our action no line end of its own before the tag.
    writeFile(thunarFile(), "<actions><action><name>Mine</name></action></actions>\n");
    ASSERT_EQ(run({"--register", "--silent", "--", program}).exitCode, 0);
    // Read after registration, so it contains our action. The later comparison shows that the file
    // was left whole and not half edited.
    const std::string registered = readFile(thunarFile());
    fs::remove(program);
    useNotifier(Notifier::None);
    // Only the folder is made, because runEntry() has to change into it. The launcher notices the
    // missing program without the file being there.
    fs::create_directories(home.file("files"));
    const auto result = runEntry(launcher(), home.file("files/report.pdf"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("Thunar's " + thunarFile() + " could not be changed"), std::string::npos) << result.err;
    EXPECT_EQ(readFile(thunarFile()), registered);
    // The launcher removes itself as well, even though it could not finish with Thunar's file.
    EXPECT_FALSE(fs::exists(launcher()));
    EXPECT_FALSE(fs::exists(nemoAction()));
    EXPECT_EQ(test::folderEntries(configFolder() + "/Thunar"), std::vector<std::string>{"uca.xml"})
        << "no temporary left behind";
}

}  // namespace
}  // namespace farrowdeck
