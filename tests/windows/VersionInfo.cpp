// Prints what Windows itself reads from a file's version resource, the way
// Explorer's properties and the list of installed programs read it
// (GetFileVersionInfoW, VerQueryValueW), one "name=value" line each:
//   version_info.exe FILE
// Exit status 1 when the file has no version resource.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// Joins the pair into one line and writes it as UTF-8 bytes through fwrite, so names and values
// outside the console's code page come through unchanged.
void print(const std::wstring& name, const std::wstring& value)
{
    const std::wstring line = name + L"=" + value + L"\n";
    // The first call has no buffer and only returns the number of bytes needed; the second fills a
    // string of that size. The length is passed explicitly, so no terminating null is counted or
    // written.
    const int size = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string bytes(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), bytes.data(), size, nullptr,
                        nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::fputs("usage: version_info FILE\n", stderr);
        return 2;
    }
    DWORD ignored = 0;
    // A size of zero is how the call reports failure, so it is tested before any buffer is made.
    const DWORD size = GetFileVersionInfoSizeW(argv[1], &ignored);
    if (size == 0) {
        std::fprintf(stderr, "no version resource (error %lu)\n", GetLastError());
        return 1;
    }
    std::string data(size, '\0');
    if (!GetFileVersionInfoW(argv[1], 0, size, data.data())) {
        std::fprintf(stderr, "GetFileVersionInfoW failed (error %lu)\n", GetLastError());
        return 1;
    }
    // VerQueryValueW hands back pointers into data, so data must stay alive and unchanged for as
    // long as fixed, translations and value are read.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed != nullptr) {
        const auto quad = [](DWORD high, DWORD low) {
            return std::to_wstring(HIWORD(high)) + L"." + std::to_wstring(LOWORD(high)) + L"." +
                   std::to_wstring(HIWORD(low)) + L"." + std::to_wstring(LOWORD(low));
        };
        print(L"FixedFileVersion", quad(fixed->dwFileVersionMS, fixed->dwFileVersionLS));
        print(L"FixedProductVersion", quad(fixed->dwProductVersionMS, fixed->dwProductVersionLS));
        print(L"FileType", std::to_wstring(fixed->dwFileType));
    }
    struct Translation {
        WORD language;
        WORD codePage;
    }* translations = nullptr;
    // Here length counts bytes, so anything below four cannot hold one language and code page
    // pair. The fixed lines have already been printed when this fails.
    if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations),
                        &length) ||
        length < sizeof(Translation)) {
        std::fputs("no translation table\n", stderr);
        return 1;
    }
    wchar_t block[64];
    // The strings are filed under the pair in hexadecimal: language 0x0409 with code page 0x04b0
    // gives "\StringFileInfo\040904b0\". Only the first pair is used.
    swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\", translations[0].language, translations[0].codePage);
    for (const wchar_t* name : {L"ProductName", L"ProductVersion", L"FileVersion", L"FileDescription",
                                L"CompanyName", L"OriginalFilename", L"InternalName"}) {
        wchar_t* value = nullptr;
        // A string the resource lacks prints no line and is not an error. wcsnlen stops at the
        // terminating null but never reads past length.
        if (VerQueryValueW(data.data(), (std::wstring(block) + name).c_str(), reinterpret_cast<void**>(&value),
                           &length) &&
            value != nullptr)
            print(name, std::wstring(value, length > 0 ? wcsnlen(value, length) : 0));
    }
    return 0;
}
