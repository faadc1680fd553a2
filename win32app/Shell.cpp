#include "win32app/Shell.h"

#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <vector>

#include "forms/OptionAction.h"
#include "pack/ArchiveError.h"
#include "platform/File.h"
#include "win32app/Messages.h"

namespace farrowdeck::win32app {
namespace {

// Releases a COM interface on the way out.
template <typename Interface>
class ComPointer {
public:
    ComPointer() = default;
    ~ComPointer()
    {
        if (m_pointer != nullptr)
            m_pointer->Release();
    }
    // A copy would hold the same pointer without a reference of its own, and the interface would
    // be released twice.
    ComPointer(const ComPointer&) = delete;
    ComPointer& operator=(const ComPointer&) = delete;
    // For calls that store a new interface. It does not release one already held, so it is to be
    // used once per object.
    Interface** out() { return &m_pointer; }
    Interface* operator->() const { return m_pointer; }
    explicit operator bool() const { return m_pointer != nullptr; }

private:
    Interface* m_pointer = nullptr;
};

std::wstring systemProgram(const wchar_t* name)
{
    wchar_t folder[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return name;
    return std::wstring(folder, length) + L"\\" + name;
}

// The short (8.3) form of an existing path; the path itself when the
// volume keeps no short names.
std::wstring shortPath(const std::wstring& path)
{
    const DWORD needed = GetShortPathNameW(path.c_str(), nullptr, 0);
    if (needed == 0)
        return path;
    std::wstring shortened(needed, L'\0');
    const DWORD length = GetShortPathNameW(path.c_str(), shortened.data(), needed);
    if (length == 0 || length >= needed)
        return path;
    shortened.resize(length);
    return shortened;
}

std::wstring chooseFolderModern(HWND owner, const std::wstring& title, const std::wstring& startFolder,
                                bool& available)
{
    available = false;
    ComPointer<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                reinterpret_cast<void**>(dialog.out()))))
        return {};
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    // The flags are added to the dialog's own defaults; FOS_PICKFOLDERS is what makes a file
    // dialog choose folders.
    if (FAILED(dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST)))
        return {};
    // From here on the user gets to see this dialog, so an empty result is final. Were this set
    // later, a cancel would bring up the older chooser as well.
    available = true;
    dialog->SetTitle(title.c_str());
    if (!startFolder.empty()) {
        // A start folder that cannot be resolved, for instance one since deleted, is skipped and
        // the dialog opens where it likes.
        ComPointer<IShellItem> folder;
        if (SUCCEEDED(SHCreateItemFromParsingName(startFolder.c_str(), nullptr, IID_IShellItem,
                                                  reinterpret_cast<void**>(folder.out()))))
            dialog->SetFolder(folder.operator->());
    }
    // Cancel also comes back as a failure code.
    if (FAILED(dialog->Show(owner)))
        return {};
    ComPointer<IShellItem> chosen;
    if (FAILED(dialog->GetResult(chosen.out())))
        return {};
    wchar_t* path = nullptr;
    if (FAILED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &path)) || path == nullptr)
        return {};
    // The shell allocated the path, so it is copied and then given back with CoTaskMemFree.
    std::wstring folder(path);
    CoTaskMemFree(path);
    return folder;
}

int CALLBACK browseCallback(HWND chooser, UINT message, LPARAM, LPARAM startFolder)
{
    // The selection can be set once the chooser's window exists, which this message reports. TRUE
    // says that startFolder points to a path string, not an item list.
    if (message == BFFM_INITIALIZED && startFolder != 0)
        SendMessageW(chooser, BFFM_SETSELECTIONW, TRUE, startFolder);
    return 0;
}

std::wstring chooseFolderClassic(HWND owner, const std::wstring& title, const std::wstring& startFolder)
{
    // The chooser writes the folder's display name here and expects room for MAX_PATH characters;
    // the result is taken from the item list instead.
    std::vector<wchar_t> name(MAX_PATH + 1, L'\0');
    BROWSEINFOW browse{};
    browse.hwndOwner = owner;
    browse.pszDisplayName = name.data();
    browse.lpszTitle = title.c_str();
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
    if (!startFolder.empty()) {
        browse.lpfn = browseCallback;
        // The pointer stays valid because startFolder outlives the blocking call below.
        browse.lParam = reinterpret_cast<LPARAM>(startFolder.c_str());
    }
    PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&browse);
    if (list == nullptr)
        return {};
    // Large enough for paths well beyond MAX_PATH, which is why the Ex call, which takes the
    // buffer's size, is used.
    std::vector<wchar_t> path(32768, L'\0');
    std::wstring folder;
    if (SHGetPathFromIDListEx(list, path.data(), static_cast<DWORD>(path.size()), GPFIDL_DEFAULT))
        folder = path.data();
    CoTaskMemFree(list);
    return folder;
}

}  // namespace

void shellOpen(HWND owner, const std::wstring& target)
{
    ShellExecuteW(owner, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

std::wstring registrarParameters(bool add, const std::wstring& libraryPath)
{
    std::wstring parameters;
    for (const std::string& argument : forms::regsvr32Arguments(add, utf8(libraryPath))) {
        if (!parameters.empty())
            parameters += L' ';
        // A path never holds a quote: quoting it is enough.
        parameters += argument.starts_with('/') ? wide(argument) : L"\"" + wide(argument) + L"\"";
    }
    return parameters;
}

void startRegistrar(HWND owner, bool add, const std::string& libraryPath)
{
    const platform::PathInfo library = platform::pathInfo(libraryPath);
    if (!library.exists || library.isDirectory)
        throw ArchiveError("Cannot find " + libraryPath);
    ShellExecuteW(owner, L"open", systemProgram(L"regsvr32.exe").c_str(),
                  registrarParameters(add, shortPath(wide(libraryPath))).c_str(), nullptr, SW_SHOWNORMAL);
}

std::wstring chooseFile(HWND owner, const std::wstring& lastFile)
{
    std::vector<wchar_t> path(32768, L'\0');
    // The buffer is both the starting name and the result. wstring::copy writes no closing null,
    // so at most 32767 characters are copied and the zero fill ends the string.
    lastFile.copy(path.data(), std::min(lastFile.size(), path.size() - 1));
    OPENFILENAMEW open{};
    open.lStructSize = sizeof open;
    open.hwndOwner = owner;
    // The filter list must end in two nulls: one is written out, the literal supplies the other.
    open.lpstrFilter = L"All Files\0*.*\0";
    open.nFilterIndex = 1;
    open.lpstrFile = path.data();
    open.nMaxFile = static_cast<DWORD>(path.size());
    open.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING;
    if (!GetOpenFileNameW(&open))
        return {};
    return path.data();
}

std::wstring chooseFolder(HWND owner, const std::wstring& title, const std::wstring& startFolder)
{
    bool available = false;
    std::wstring folder = chooseFolderModern(owner, title, startFolder, available);
    // Tests available and not the folder, since an empty folder may simply mean that the user
    // cancelled.
    if (available)
        return folder;
    return chooseFolderClassic(owner, title, startFolder);
}

}  // namespace farrowdeck::win32app
