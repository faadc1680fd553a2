#include "win32app/ExplorerEntry.h"

#include <algorithm>
#include <cwctype>

#include "platform/File.h"
#include "platform/Settings.h"
#include "win32app/Messages.h"
#include "win32app/Shell.h"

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
        if (started == program && command.find(L"%1") != std::wstring::npos)
            return forms::ContextMenuState::InPlace;
        if (started == program || endsWith(started, L"\\farrowdeck.exe") || started == L"farrowdeck.exe")
            other = true;
    }
    return other ? forms::ContextMenuState::Partly : forms::ContextMenuState::Absent;
}

ExplorerEntry::ExplorerEntry(HWND owner, std::string appFolder) : m_owner(owner), m_appFolder(std::move(appFolder)) {}

forms::ContextMenuState ExplorerEntry::query()
{
    const platform::PathInfo library = platform::pathInfo(m_appFolder + forms::ShellExtensionLibrary);
    if (!library.exists || library.isDirectory)
        return forms::ContextMenuState::NoRegistrar;
    return entryState(platform::shellVerbCommands(), m_appFolder + "farrowdeck.exe");
}

void ExplorerEntry::apply(bool add)
{
    startRegistrar(m_owner, add, m_appFolder + forms::ShellExtensionLibrary);
}

}  // namespace farrowdeck::win32app
