/*
 * Reads the list of stored sets from sets.tsv and rebuilds a chosen one as a runnable archive in
 * the caller's folder. Rebuilding joins a given stub with the stored tail, copies the numbered
 * parts beside it and completes the checksum file. An unreadable table or a failing sha256sum
 * throws std::runtime_error.
 */
#include "testkit/GoldenSets.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "testkit/Process.h"
#include "testkit/TempDir.h"

namespace farrowdeck::test {

namespace fs = std::filesystem;

std::string GoldenSet::stem() const
{
    // Cuts at the last dot only: a.tar.gz gives a.tar, and a name without a dot stays whole.
    const std::size_t dot = source.rfind('.');
    return dot == std::string::npos ? source : source.substr(0, dot);
}

std::string GoldenSet::path(const std::string& name) const
{
    return goldenFolder() + "/" + folder + "/" + name;
}

std::string GoldenSet::sourcePath() const
{
    return path("source/" + source);
}

std::vector<std::string> GoldenSet::partNames() const
{
    std::vector<std::string> names;
    // Counting stops at the first gap, so without a .2 file a .3 is not listed.
    for (int n = 1; fs::exists(path(stem() + "." + std::to_string(n))); ++n)
        names.push_back(stem() + "." + std::to_string(n));
    return names;
}

std::string GoldenSet::checksumLines() const
{
    return readFile(path("checksums"));
}

void PrintTo(const GoldenSet& set, std::ostream* out)
{
    *out << set.folder;
}

std::string goldenFolder()
{
    return FD_GOLDEN_DIR;
}

std::vector<GoldenSet> goldenSets()
{
    std::ifstream in(goldenFolder() + "/sets.tsv");
    if (!in)
        throw std::runtime_error("cannot read " + goldenFolder() + "/sets.tsv");
    std::vector<GoldenSet> sets;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        std::istringstream columns(line);
        for (std::string field; std::getline(columns, field, '\t');)
            fields.push_back(field);
        // getline yields no field after a trailing tab, so a row whose last column is empty has
        // five fields and is rejected.
        if (fields.size() != 6)
            throw std::runtime_error("sets.tsv: not six columns: " + line);
        GoldenSet set;
        set.folder = fields[0];
        set.source = fields[1];
        set.password = fields[2] == "-" ? "" : fields[2];
        set.passwordVia = fields[3];
        // Zero marks a crypt-only set; other text that does not start with a number makes stoll
        // throw.
        set.splitPastStub = fields[4] == "crypt-only" ? 0 : std::stoll(fields[4]);
        set.system = fields[5];
        sets.push_back(set);
    }
    return sets;
}

std::string rebuildGoldenSet(const GoldenSet& set, const std::string& stubPath, const std::string& folder)
{
    fs::create_directories(folder);
    const std::string file0 = set.stem() + ".exe";
    writeFile(folder + "/" + file0, readFile(stubPath) + readFile(set.path("file0.tail")));
    fs::permissions(folder + "/" + file0, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add);
    // copy_file throws when the target exists, so the folder must not already hold these parts.
    for (const std::string& part : set.partNames())
        fs::copy_file(set.path(part), folder + "/" + part);
    // File 0's checksum depends on the stub it was joined with, so it is computed after the write
    // and placed before the stored lines.
    writeFile(folder + "/" + set.stem() + ".sha256", sha256sumLine(folder, file0) + set.checksumLines());
    return folder + "/" + file0;
}

std::string sha256sumLine(const std::string& folder, const std::string& name)
{
    const ProcessResult result = runProcess({"/bin/sh", "-c", "cd \"$1\" && sha256sum -- \"$2\"", "sh", folder, name});
    if (result.exitCode != 0)
        throw std::runtime_error("sha256sum " + name + ": " + result.err);
    return result.out;
}

}  // namespace farrowdeck::test
