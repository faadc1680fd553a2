/*
 * Runs programs in a controlled environment, turns a folder tree into a map that can be compared,
 * and builds the files a registration should leave. SetUp puts an executable script into app/ and
 * an empty system configuration folder into the home, but leaves the data and configuration
 * folders for the registrar to make. The expected texts come from the shellext text builders and
 * are keyed by path below the home, just as filesBelow keys what it finds.
 */
#include "RegistrarFixture.h"

#include "shellext/ThunarActions.h"

#include <filesystem>

namespace farrowdeck::test {

namespace fs = std::filesystem;

ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment)
{
    ProcessOptions options;
    options.clearEnvironment = true;
    for (const std::string& entry : environment) {
        // Splits at the first "=", so a value may contain more of them: "A=b=c" gives A the value
        // "b=c". An entry without one becomes a variable with an empty value.
        const std::size_t equals = entry.find('=');
        options.environment[entry.substr(0, equals)] = equals == std::string::npos ? "" : entry.substr(equals + 1);
    }
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runProcess(argv, options);
}

std::map<std::string, std::string> filesBelow(const std::string& root)
{
    std::map<std::string, std::string> files;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(item.path(), root).string();
        // Links are tested first because is_regular_file() follows them and would record the
        // target's bytes as if the file stood here.
        if (item.is_symlink())
            files[relative] = "-> " + fs::read_symlink(item.path()).string();
        else if (item.is_regular_file())
            files[relative] = readFile(item.path().string());
    }
    return files;
}

void Registrar::SetUp()
{
    fs::create_directories(home.file("app"));
    writeFile(program, "#!/bin/sh\n");
    fs::permissions(program, fs::perms(0755));
    fs::create_directories(home.file("system"));
}

shellext::Leftovers Registrar::leftovers() const
{
    // Both scripts and the launcher carry this list in their text, so a change here changes the
    // expected bytes of all three.
    return {{launcher(), nautilusScript(), nemoAction(), cajaScript(), serviceMenu()},
            thunarFile(),
            {home.file("system/Thunar/uca.xml")},
            madeFolders()};
}

std::string Registrar::madeFoldersText(const std::vector<std::string>& folders) const
{
    std::string text = "# X-Farrowdeck-Registrar=true\n"
                       "# The folders farrowdeck-shellext made for its entries; each that is empty\n"
                       "# when the entries are removed goes with them.\n";
    for (const std::string& folder : folders)
        text += home.file(folder) + "\n";
    return text;
}

std::map<std::string, std::string> Registrar::registeredFiles(const std::string& target) const
{
    using namespace shellext;
    return {
        {"data/farrowdeck/pack-with-farrowdeck", launcherText(target, leftovers())},
        {"data/nautilus/scripts/Pack with Farrowdeck", launcherText(target, leftovers())},
        {"data/nemo/actions/farrowdeck-pack.nemo_action", nemoActionText(launcher())},
        {"config/caja/scripts/Pack with Farrowdeck", launcherText(target, leftovers())},
        {"data/kio/servicemenus/farrowdeck-pack.desktop", serviceMenuText(launcher())},
        {"config/Thunar/uca.xml", newUcaFile(thunarActionXml(launcher()))},
        // Deepest first, then in name order.
        {"data/farrowdeck/made-folders",
         madeFoldersText({"data/kio/servicemenus", "data/nautilus/scripts", "config/caja/scripts",
                          "data/nemo/actions", "data/farrowdeck", "config/Thunar", "data/nautilus", "config/caja",
                          "data/nemo", "data/kio"})},
    };
}

}  // namespace farrowdeck::test
