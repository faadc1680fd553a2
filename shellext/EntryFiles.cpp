#include "shellext/EntryFiles.h"

#include "commit/AtomicFileSet.h"
#include "platform/File.h"
#include "shellext/ContextMenuEntries.h"
#include "shellext/ThunarActions.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <system_error>

namespace farrowdeck::shellext {
namespace {

// The entry that earlier versions put into "Open With"; it named MIME types
// and so could become a default program. Removed wherever we find it.
constexpr char LegacyEntryFolder[] = "/applications";

std::string systemError(const std::string& what, const std::error_code& error)
{
    return what + ": " + error.message();
}

// A whole regular file and its permission bits; the caller has made sure
// that no link stands at `path`.
bool readWhole(const std::string& path, std::string& text, unsigned& mode, std::error_code& error)
{
    platform::File file = platform::File::openRegularRead(path, error);
    if (!file.isOpen())
        return false;
    const int bits = file.permissions(error);
    if (bits < 0)
        return false;
    mode = static_cast<unsigned>(bits);
    text.clear();
    char buffer[65536];
    for (;;) {
        const std::int64_t got = file.read(buffer, sizeof buffer, error);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return file.close(error);
}

enum class Presence { Missing, Ours, Foreign, Unreadable };

// What stands at `path`; `text` is the file's content when it is ours.
Presence presence(const std::string& path, const std::string& markerLine, std::error_code& error,
                  std::string* text = nullptr)
{
    // A link is no file of ours, whatever it points to.
    if (platform::isSymbolicLink(path))
        return Presence::Foreign;
    const platform::PathInfo info = platform::pathInfo(path);
    if (!info.exists)
        return Presence::Missing;
    if (!info.isRegular)
        return Presence::Foreign;
    std::string content;
    unsigned mode = 0;
    if (!readWhole(path, content, mode, error))
        return Presence::Unreadable;
    if (("\n" + content).find("\n" + markerLine + "\n") == std::string::npos)
        return Presence::Foreign;
    if (text != nullptr)
        *text = std::move(content);
    return Presence::Ours;
}

// Removes `path`; one that is already gone counts as removed.
bool removeEntryFile(const std::string& path, std::error_code& error)
{
    return platform::removeFile(path, error) || error == std::errc::no_such_file_or_directory;
}

// Complete under a temporary name beside it, then renamed over `path`, so a
// file manager never reads half an entry and a failure leaves the old file.
bool writeEntryFile(const std::string& path, const std::string& text, unsigned mode, std::string& problem)
{
    std::error_code error;
    if (platform::writeFileAtomically(path, text, mode, platform::AtomicFileSet::Replace::Existing, error))
        return true;
    problem = "cannot write " + path + ": " + error.message();
    return false;
}

std::string folderOf(const std::string& path)
{
    return path.substr(0, path.rfind('/'));
}

bool strictlyBelow(const std::string& path, const std::string& base)
{
    return path.size() > base.size() + 1 && path.compare(0, base.size(), base) == 0 && path[base.size()] == '/';
}

// A folder the entries may have made: below the user's data or
// configuration folder (never one of those), with no "." or ".." step.
bool madeFolderCandidate(const std::string& folder, const Places& places)
{
    if (!strictlyBelow(folder, places.dataHome) && !strictlyBelow(folder, places.configHome))
        return false;
    const std::string steps = folder + "/";
    return steps.find("/./") == std::string::npos && steps.find("/../") == std::string::npos &&
           steps.find("//") == std::string::npos;
}

// The folders a registration made, kept so that an unregistration can take
// away those that are empty again, and only those: the user's own folders
// (an empty scripts folder they made) stay.
struct MadeFolders {
    std::vector<std::string> folders;

    // Makes `folder` as mkdir -p does and notes the steps that were not
    // there before.
    bool make(const std::string& folder, const Places& places, std::error_code& error)
    {
        std::vector<std::string> missing;
        for (std::string step = folder; madeFolderCandidate(step, places) && !platform::entryExists(step);
             step = folderOf(step))
            missing.push_back(step);
        if (!platform::makeFolders(folder, error))
            return false;
        folders.insert(folders.end(), missing.begin(), missing.end());
        return true;
    }
};

std::string madeFoldersRecord(const Places& places)
{
    return places.dataHome + "/" + LauncherFolderName + "/" + MadeFoldersFileName;
}

void writeOurs(const std::string& path, const std::string& markerLine, const std::string& text, unsigned mode,
               const Places& places, MadeFolders& made, Outcome& outcome)
{
    std::error_code error;
    switch (presence(path, markerLine, error)) {
    case Presence::Foreign:
        outcome.problems.push_back(path + " exists and was not written by farrowdeck-shellext; it is left as it is");
        return;
    case Presence::Unreadable:
        outcome.problems.push_back(systemError("cannot read " + path, error));
        return;
    case Presence::Missing:
    case Presence::Ours:
        break;
    }
    std::error_code ec;
    if (!made.make(folderOf(path), places, ec)) {
        outcome.problems.push_back("cannot create " + folderOf(path) + ": " + ec.message());
        return;
    }
    std::string problem;
    if (!writeEntryFile(path, text, mode, problem)) {
        outcome.problems.push_back(problem);
        return;
    }
    outcome.done.push_back("Registered " + path);
}

void removeOurs(const std::string& path, const std::string& markerLine, Outcome& outcome)
{
    std::error_code error;
    switch (presence(path, markerLine, error)) {
    case Presence::Missing:
        return;
    case Presence::Foreign:
        outcome.done.push_back("Left " + path + ": not written by farrowdeck-shellext");
        return;
    case Presence::Unreadable:
        outcome.problems.push_back(systemError("cannot read " + path, error));
        return;
    case Presence::Ours:
        break;
    }
    if (!removeEntryFile(path, error)) {
        outcome.problems.push_back(systemError("cannot remove " + path, error));
        return;
    }
    outcome.done.push_back("Removed " + path);
}

// The actions Thunar shows a user who has no uca.xml of their own: the
// first one in the system configuration folders. A user's file replaces
// them, so ours starts from them.
std::string thunarDefaults(const Places& places)
{
    for (const std::string& folder : places.configDirs) {
        std::string text;
        unsigned mode = 0;
        std::error_code ignored;
        if (readWhole(folder + "/Thunar/uca.xml", text, mode, ignored) && withoutOurAction(text).ok)
            return text;
    }
    return newUcaFile("");
}

std::string thunarFile(const Places& places)
{
    return places.configHome + "/Thunar/uca.xml";
}

// Reads the user's uca.xml: false with a problem when it is there but is no
// file we may change.
bool readThunarFile(const std::string& path, bool& exists, std::string& text, unsigned& mode, Outcome& outcome)
{
    exists = platform::entryExists(path);
    if (!exists)
        return true;
    if (platform::isSymbolicLink(path) || !platform::pathInfo(path).isRegular) {
        outcome.problems.push_back(path + " is not a plain file (a link?); it is left as it is");
        return false;
    }
    std::error_code error;
    if (!readWhole(path, text, mode, error)) {
        outcome.problems.push_back(systemError("cannot read " + path, error));
        return false;
    }
    return true;
}

void registerThunar(const Places& places, const std::string& launcher, MadeFolders& made, Outcome& outcome)
{
    const std::string path = thunarFile(places);
    bool exists = false;
    std::string text;
    unsigned mode = 0644;
    if (!readThunarFile(path, exists, text, mode, outcome))
        return;
    if (!exists)
        text = thunarDefaults(places);
    const UcaEdit edited = withOurAction(text, thunarActionXml(launcher));
    if (!edited.ok) {
        outcome.problems.push_back(path + " cannot be read as Thunar's actions (" + edited.error +
                                   "); it is left as it is");
        return;
    }
    if (exists && edited.text == text) {
        outcome.done.push_back("Registered " + path);
        return;
    }
    std::error_code ec;
    std::string problem;
    if (!made.make(folderOf(path), places, ec))
        outcome.problems.push_back("cannot create " + folderOf(path) + ": " + ec.message());
    else if (!writeEntryFile(path, edited.text, mode, problem))
        outcome.problems.push_back(problem);
    else
        outcome.done.push_back("Registered " + path);
}

void unregisterThunar(const Places& places, Outcome& outcome)
{
    const std::string path = thunarFile(places);
    bool exists = false;
    std::string text;
    unsigned mode = 0644;
    if (!readThunarFile(path, exists, text, mode, outcome) || !exists)
        return;
    const UcaEdit edited = withoutOurAction(text);
    if (!edited.ok) {
        outcome.problems.push_back(path + " cannot be read as Thunar's actions (" + edited.error +
                                   "); it is left as it is");
        return;
    }
    if (edited.removed == 0)
        return;
    // What is left is exactly what registering started from: the file was
    // ours to create, so it goes.
    std::string problem;
    std::error_code error;
    if (edited.text == thunarDefaults(places)) {
        if (!removeEntryFile(path, error)) {
            outcome.problems.push_back(systemError("cannot remove " + path, error));
            return;
        }
        outcome.done.push_back("Removed " + path);
    } else if (!writeEntryFile(path, edited.text, mode, problem)) {
        outcome.problems.push_back(problem);
        return;
    } else {
        outcome.done.push_back("Removed our action from " + path);
    }
    // Thunar reads its actions when it starts and keeps them while it runs
    // (as its daemon does for the whole session).
    outcome.done.push_back(std::string("A running Thunar keeps showing \"") + ActionName +
                           "\" until it is restarted: restart Thunar (thunar -q ends it)");
}

// Records the folders this registration made beside those an earlier one
// made, deepest first (the launcher's and the removal's order).
void recordMadeFolders(const Places& places, const MadeFolders& made, Outcome& outcome)
{
    const std::string record = madeFoldersRecord(places);
    std::vector<std::string> folders = made.folders;
    std::error_code error;
    std::string text;
    switch (presence(record, ScriptOwnerMarker, error, &text)) {
    case Presence::Ours:
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = std::min(text.find('\n', at), text.size());
            const std::string line = text.substr(at, end - at);
            if (madeFolderCandidate(line, places))
                folders.push_back(line);
            at = end + 1;
        }
        break;
    case Presence::Missing:
        if (folders.empty())
            return;
        break;
    case Presence::Foreign:
    case Presence::Unreadable:
        // Not ours to write: the folders made now are not recorded, so they
        // stay when the entries go, as they did before.
        return;
    }
    std::sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    std::string content = std::string(ScriptOwnerMarker) + "\n"
                          "# The folders farrowdeck-shellext made for its entries; each that is empty\n"
                          "# when the entries are removed goes with them.\n";
    for (const std::string& folder : folders)
        content += folder + "\n";
    if (content == text)
        return;
    std::string problem;
    if (!writeEntryFile(record, content, 0644, problem))
        outcome.problems.push_back(problem);
}

// Takes away the recorded folders that are empty now, and the record; a
// folder with anything in it, or a link in a folder's place, stays.
void removeMadeFolders(const Places& places, Outcome& outcome)
{
    const std::string record = madeFoldersRecord(places);
    std::error_code error;
    std::string text;
    if (presence(record, ScriptOwnerMarker, error, &text) != Presence::Ours)
        return;
    if (!removeEntryFile(record, error)) {
        outcome.problems.push_back(systemError("cannot remove " + record, error));
        return;
    }
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string folder = text.substr(at, end - at);
        at = end + 1;
        if (!madeFolderCandidate(folder, places))
            continue;
        // Each step below the base is a folder itself, not a link to one
        // elsewhere.
        bool plain = true;
        for (std::string step = folder; madeFolderCandidate(step, places); step = folderOf(step))
            plain = plain && !platform::isSymbolicLink(step);
        std::error_code ignored;
        if (plain && platform::pathInfo(folder).isDirectory && platform::removeEmptyFolder(folder, ignored))
            outcome.done.push_back("Removed the empty folder " + folder);
    }
}

std::string launcherPath(const Places& places)
{
    return places.dataHome + "/" + LauncherFolderName + "/" + LauncherFileName;
}

struct KeyedFile {
    std::string path;
    const char* marker;
    // The file's text for a registration of the given program.
    std::function<std::string(const std::string&)> text;
    unsigned mode;
    const char* readers;
    bool runsLauncher;  // the entry runs the launcher, which must be there
};

std::vector<KeyedFile> keyedFiles(const Places& places)
{
    const std::string script = std::string("/") + ScriptFileName;
    const std::string launcher = launcherPath(places);
    const std::string nautilus = places.dataHome + "/nautilus/scripts" + script;
    const std::string nemo = places.dataHome + "/nemo/actions/" + NemoActionFileName;
    const std::string caja = places.configHome + "/caja/scripts" + script;
    const std::string dolphin = places.dataHome + "/kio/servicemenus/" + EntryFileName;
    Leftovers leftovers;
    leftovers.ownFiles = {launcher, nautilus, nemo, caja, dolphin};
    leftovers.thunarActions = thunarFile(places);
    leftovers.madeFolders = madeFoldersRecord(places);
    for (const std::string& folder : places.configDirs)
        leftovers.thunarDefaults.push_back(folder + "/Thunar/uca.xml");
    const auto launcherFor = [leftovers](const std::string& program) { return launcherText(program, leftovers); };
    // The launcher comes first, so that no entry ever runs one that is not
    // there yet. KDE runs a service menu from a user's folder only when it
    // is executable; the file managers run a script only when it is.
    return {
        {launcher, ScriptOwnerMarker, launcherFor, 0755, "Nemo, Thunar and Dolphin run it", false},
        {nautilus, ScriptOwnerMarker, launcherFor, 0755, "GNOME Files (Scripts submenu)", false},
        {nemo, OwnerMarker, [launcher](const std::string&) { return nemoActionText(launcher); }, 0644, "Nemo",
         true},
        {caja, ScriptOwnerMarker, launcherFor, 0755, "Caja (Scripts submenu)", false},
        {dolphin, OwnerMarker, [launcher](const std::string&) { return serviceMenuText(launcher); }, 0755,
         "Dolphin", true},
    };
}

EntryState thunarState(const Places& places, const std::string* program)
{
    const std::string path = thunarFile(places);
    if (!platform::entryExists(path))
        return EntryState::Missing;
    if (platform::isSymbolicLink(path) || !platform::pathInfo(path).isRegular)
        return EntryState::NotOurs;
    std::string text;
    unsigned mode = 0;
    std::error_code error;
    if (!readWhole(path, text, mode, error))
        return EntryState::Unreadable;
    const UcaEdit without = withoutOurAction(text);
    if (!without.ok)
        return EntryState::NotOurs;
    if (without.removed == 0)
        return EntryState::Missing;
    if (program == nullptr)
        return EntryState::InPlace;
    // Ours is the action as we write it, whatever stands around it; the
    // registrar may have joined its last line to the close tag's.
    std::string action = thunarActionXml(launcherPath(places));
    action.pop_back();
    return without.removed == 1 && text.find(action) != std::string::npos ? EntryState::InPlace
                                                                          : EntryState::OutOfDate;
}

}  // namespace

std::vector<EntryFile> entryFiles(const Places& places)
{
    std::vector<EntryFile> files;
    for (const KeyedFile& file : keyedFiles(places))
        files.push_back({file.path, file.readers});
    files.push_back({thunarFile(places), "Thunar"});
    return files;
}

Outcome registerEntries(const Places& places, const std::string& program)
{
    Outcome outcome;
    // The entries name the launcher in their command lines, under the same
    // rules as a program path.
    const std::string launcher = launcherPath(places);
    if (const auto why = unusableProgramPath(launcher)) {
        outcome.problems.push_back("the entries cannot run " + launcher + ": " + *why);
        return outcome;
    }
    // An entry that would run a launcher that could not be written would
    // fail when chosen: such entries are not written, and say so.
    bool launcherWritten = false;
    MadeFolders made;
    const auto notWritten = [&](const std::string& path) {
        outcome.problems.push_back(path + " not written: its entry would run " + launcher + ", which is not there");
    };
    for (const KeyedFile& file : keyedFiles(places)) {
        if (file.runsLauncher && !launcherWritten) {
            notWritten(file.path);
            continue;
        }
        const std::size_t problems = outcome.problems.size();
        writeOurs(file.path, file.marker, file.text(program), file.mode, places, made, outcome);
        if (file.path == launcher)
            launcherWritten = outcome.problems.size() == problems;
    }
    if (launcherWritten)
        registerThunar(places, launcher, made, outcome);
    else
        notWritten(thunarFile(places));
    removeOurs(places.dataHome + LegacyEntryFolder + "/" + EntryFileName, OwnerMarker, outcome);
    recordMadeFolders(places, made, outcome);
    return outcome;
}

Outcome unregisterEntries(const Places& places)
{
    Outcome outcome;
    for (const KeyedFile& file : keyedFiles(places))
        removeOurs(file.path, file.marker, outcome);
    unregisterThunar(places, outcome);
    removeOurs(places.dataHome + LegacyEntryFolder + "/" + EntryFileName, OwnerMarker, outcome);
    removeMadeFolders(places, outcome);
    return outcome;
}

std::vector<EntryStatus> queryEntries(const Places& places, const std::string* program)
{
    std::vector<EntryStatus> statuses;
    for (const KeyedFile& file : keyedFiles(places)) {
        std::error_code error;
        std::string text;
        EntryState state = EntryState::Missing;
        switch (presence(file.path, file.marker, error, &text)) {
        case Presence::Missing: state = EntryState::Missing; break;
        case Presence::Foreign: state = EntryState::NotOurs; break;
        case Presence::Unreadable: state = EntryState::Unreadable; break;
        case Presence::Ours:
            state = program == nullptr || text == file.text(*program) ? EntryState::InPlace : EntryState::OutOfDate;
            // A launcher written for another name of the same program (the
            // link on PATH, say) starts it all the same.
            if (state == EntryState::OutOfDate) {
                const std::optional<std::string> written = launcherProgram(text);
                if (written && platform::sameFile(*written, *program) && text == file.text(*written))
                    state = EntryState::InPlace;
            }
            break;
        }
        statuses.push_back({{file.path, file.readers}, state});
    }
    statuses.push_back({{thunarFile(places), "Thunar"}, thunarState(places, program)});
    return statuses;
}

}  // namespace farrowdeck::shellext
