// hold_file.exe PATH: opens PATH as a rebuild holds its temporary file
// (for writing, sharing only reading), prints "held", and keeps it open
// until its standard input ends. hold_file.exe --free PATH: exits 0 when
// no program has PATH open (it opens it sharing nothing), 1 when one has.
// The Wine tests stand in for a running rebuild with the first and wait
// with the second until Wine has closed the handles of a killed stub.
// hold_file.exe --link LINK TARGET: makes LINK a symbolic link to TARGET;
// exits 0 when LINK then is a reparse point, 1 when the system made none
// (Wine 8 says it made one and makes nothing, and shows a Unix link as a
// plain file).

#include <windows.h>

int wmain(int argc, wchar_t** argv)
{
    if (argc == 3 && lstrcmpW(argv[1], L"--free") == 0) {
        const HANDLE probe = CreateFileW(argv[2], GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (probe == INVALID_HANDLE_VALUE)
            return GetLastError() == ERROR_SHARING_VIOLATION ? 1 : 2;
        CloseHandle(probe);
        return 0;
    }
    if (argc == 4 && lstrcmpW(argv[1], L"--link") == 0) {
        CreateSymbolicLinkW(argv[2], argv[3], 0);
        const HANDLE link = CreateFileW(argv[2], FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                        nullptr);
        BY_HANDLE_FILE_INFORMATION information;
        const bool made = link != INVALID_HANDLE_VALUE && GetFileInformationByHandle(link, &information) &&
                          (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if (link != INVALID_HANDLE_VALUE)
            CloseHandle(link);
        return made ? 0 : 1;
    }
    if (argc != 2)
        return 2;
    const HANDLE held = CreateFileW(argv[1], GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (held == INVALID_HANDLE_VALUE)
        return 3;
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "held\n", 5, &written, nullptr);
    char byte;
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr) && got == 1) {
    }
    CloseHandle(held);
    return 0;
}
