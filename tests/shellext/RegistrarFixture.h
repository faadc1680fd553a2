#pragma once
// The registrar program run for real, with a home, data and configuration
// folders of its own; what it writes is read back file by file.

#include "shellext/ContextMenuEntries.h"
#include "testkit/Process.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace farrowdeck::test {

// Runs `program` with exactly the environment given ("NAME=value" entries).
ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment);

// Every file and link below a folder with its bytes ("-> target" for a
// link); folders themselves are left out.
std::map<std::string, std::string> filesBelow(const std::string& root);

// A home with the program (an executable script) in app/, and the
// registrar's environment pointing into it.
class Registrar : public ::testing::Test {
protected:
    void SetUp() override;

    ProcessResult run(const std::vector<std::string>& arguments) const
    {
        return runProgram(FD_REGISTRAR_PATH, arguments, environment);
    }

    std::string dataFolder() const { return home.file("data"); }
    std::string configFolder() const { return home.file("config"); }
    std::string nautilusScript() const { return dataFolder() + "/nautilus/scripts/Pack with Farrowdeck"; }
    std::string nemoAction() const { return dataFolder() + "/nemo/actions/farrowdeck-pack.nemo_action"; }
    std::string cajaScript() const { return configFolder() + "/caja/scripts/Pack with Farrowdeck"; }
    std::string serviceMenu() const { return dataFolder() + "/kio/servicemenus/farrowdeck-pack.desktop"; }
    std::string thunarFile() const { return configFolder() + "/Thunar/uca.xml"; }
    std::string legacyEntry() const { return dataFolder() + "/applications/farrowdeck-pack.desktop"; }
    std::string launcher() const { return dataFolder() + "/farrowdeck/pack-with-farrowdeck"; }
    std::string madeFolders() const { return dataFolder() + "/farrowdeck/made-folders"; }
    // The record of the folders made, listing `folders` (below the home).
    std::string madeFoldersText(const std::vector<std::string>& folders) const;

    // What the launcher removes once the program is gone: every file of
    // ours, and our action in Thunar's file.
    shellext::Leftovers leftovers() const;

    // What a registration for `target` writes into a home without files.
    std::map<std::string, std::string> registeredFiles(const std::string& target) const;

    TempDir home;
    const std::string program = home.file("app/farrowdeck");
    std::vector<std::string> environment = {"HOME=" + home.path(), "XDG_DATA_HOME=" + home.file("data"),
                                            "XDG_CONFIG_HOME=" + home.file("config"),
                                            "XDG_CONFIG_DIRS=" + home.file("system"), "PATH=/usr/bin:/bin"};
};

}  // namespace farrowdeck::test
