// hold_file.exe PATH: opens PATH as a rebuild holds its temporary file
// (for writing, sharing only reading), prints "held", and keeps it open
// until its standard input ends. hold_file.exe --free PATH: exits 0 when
// no program has PATH open (it opens it sharing nothing), 1 when one has.
// The Wine tests stand in for a running rebuild with the first and wait
// with the second until Wine has closed the handles of a killed stub.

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
