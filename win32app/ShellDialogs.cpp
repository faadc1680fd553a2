#include "win32app/ShellDialogs.h"

#include <commdlg.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <vector>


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
    ComPointer(const ComPointer&) = delete;
    ComPointer& operator=(const ComPointer&) = delete;
    Interface** out() { return &m_pointer; }
    Interface* operator->() const { return m_pointer; }
    explicit operator bool() const { return m_pointer != nullptr; }

private:
    Interface* m_pointer = nullptr;
};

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
    if (FAILED(dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST)))
        return {};
    available = true;
    dialog->SetTitle(title.c_str());
    if (!startFolder.empty()) {
        ComPointer<IShellItem> folder;
        if (SUCCEEDED(SHCreateItemFromParsingName(startFolder.c_str(), nullptr, IID_IShellItem,
                                                  reinterpret_cast<void**>(folder.out()))))
            dialog->SetFolder(folder.operator->());
    }
    if (FAILED(dialog->Show(owner)))
        return {};
    ComPointer<IShellItem> chosen;
    if (FAILED(dialog->GetResult(chosen.out())))
        return {};
    wchar_t* path = nullptr;
    if (FAILED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &path)) || path == nullptr)
        return {};
    std::wstring folder(path);
    CoTaskMemFree(path);
    return folder;
}

int CALLBACK browseCallback(HWND chooser, UINT message, LPARAM, LPARAM startFolder)
{
    if (message == BFFM_INITIALIZED && startFolder != 0)
        SendMessageW(chooser, BFFM_SETSELECTIONW, TRUE, startFolder);
    return 0;
}

std::wstring chooseFolderClassic(HWND owner, const std::wstring& title, const std::wstring& startFolder)
{
    std::vector<wchar_t> name(MAX_PATH + 1, L'\0');
    BROWSEINFOW browse{};
    browse.hwndOwner = owner;
    browse.pszDisplayName = name.data();
    browse.lpszTitle = title.c_str();
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
    if (!startFolder.empty()) {
        browse.lpfn = browseCallback;
        browse.lParam = reinterpret_cast<LPARAM>(startFolder.c_str());
    }
    PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&browse);
    if (list == nullptr)
        return {};
    std::vector<wchar_t> path(32768, L'\0');
    std::wstring folder;
    if (SHGetPathFromIDListEx(list, path.data(), static_cast<DWORD>(path.size()), GPFIDL_DEFAULT))
        folder = path.data();
    CoTaskMemFree(list);
    return folder;
}

}  // namespace

std::wstring chooseFile(HWND owner, const std::wstring& lastFile)
{
    std::vector<wchar_t> path(32768, L'\0');
    lastFile.copy(path.data(), std::min(lastFile.size(), path.size() - 1));
    OPENFILENAMEW open{};
    open.lStructSize = sizeof open;
    open.hwndOwner = owner;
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
    if (available)
        return folder;
    return chooseFolderClassic(owner, title, startFolder);
}

}  // namespace farrowdeck::win32app
