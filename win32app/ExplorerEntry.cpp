#include "win32app/ExplorerEntry.h"

#include <algorithm>
#include <cwctype>

#include "pack/PackError.h"
#include "platform/File.h"
#include "platform/win32/ShellCalls.h"
#include "win32app/Messages.h"

namespace farrowdeck::win32app {
namespace {

std::wstring lowered(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towlower(c); });
    return text;
}

// The program a command line starts: its first argument, quoted or not.
std::wstring commandProgram(const std::wstring& command)
{
    // Leading blanks are skipped. "C:\Apps\farrowdeck.exe" "%1" yields the path without quotes; a
    // blank line yields an empty string, and a missing closing quote takes the rest of the line.
    const std::size_t start = command.find_first_not_of(L" \t");
    if (start == std::wstring::npos)
        return {};
    if (command[start] == L'"') {
        const std::size_t end = command.find(L'"', start + 1);
        return command.substr(start + 1, end == std::wstring::npos ? std::wstring::npos : end - start - 1);
    }
    const std::size_t end = command.find_first_of(L" \t", start);
    return command.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
}

bool endsWith(const std::wstring& text, const std::wstring& tail)
{
    // The size test comes first because the subtraction is unsigned and would wrap for a shorter
    // text.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

forms::ContextMenuState entryState(const std::vector<std::string>& commands, const std::string& programPath)
{
    const std::wstring program = lowered(wide(programPath));
    bool other = false;
    for (const std::string& line : commands) {
        const std::wstring command = wide(line);
        const std::wstring started = lowered(commandProgram(command));
        // One full match settles the answer at once, whereas Partly has to wait until every line
        // has been seen.
        if (started == program && command.find(L"%1") != std::wstring::npos)
            return forms::ContextMenuState::InPlace;
        // The backslash keeps a name such as myfarrowdeck.exe from matching; a command without a
        // folder is compared whole.
        if (started == program || endsWith(started, L"\\farrowdeck.exe") || started == L"farrowdeck.exe")
            other = true;
    }
    return other ? forms::ContextMenuState::Partly : forms::ContextMenuState::Absent;
}

std::string registrarParameters(bool add, const std::string& libraryPath)
{
    std::string parameters;
    for (const std::string& argument : forms::regsvr32Arguments(add, libraryPath)) {
        // Switches stay bare and the rest is quoted: removing C:\My Apps\Farrowdeck.dll gives /u
        // /s "C:\My Apps\Farrowdeck.dll".
        if (!parameters.empty())
            parameters += ' ';
        // A path never holds a quote: quoting it is enough.
        parameters += argument.starts_with('/') ? argument : "\"" + argument + "\"";
    }
    return parameters;
}

ExplorerEntry::ExplorerEntry(HWND owner, std::string appFolder, platform::FileVerbs verbs)
    : m_owner(owner), m_appFolder(std::move(appFolder)), m_verbs(std::move(verbs))
{
}

forms::ContextMenuState ExplorerEntry::query()
{
    // Plain concatenation, so m_appFolder has to end in a backslash.
    const platform::PathInfo library = platform::pathInfo(m_appFolder + forms::ShellExtensionLibrary);
    if (!library.exists || library.isDirectory)
        return forms::ContextMenuState::NoRegistrar;
    std::vector<std::string> commands;
    for (platform::FileVerb& verb : m_verbs.all())
        commands.push_back(std::move(verb.command));
    return entryState(commands, m_appFolder + "farrowdeck.exe");
}

void ExplorerEntry::apply(bool add)
{
    const std::string library = m_appFolder + forms::ShellExtensionLibrary;
    const platform::PathInfo found = platform::pathInfo(library);
    if (!found.exists || found.isDirectory)
        throw PackError("Cannot find " + library);
    platform::shellStart(platform::systemProgramPath("regsvr32.exe"),
                         registrarParameters(add, platform::shortPathName(library)), m_owner);
}

}  // namespace farrowdeck::win32app
