// A program that faults, for the Windows build's test of holdSecrets under
// Wine: "secrets_fault hold" holds secrets first, "secrets_fault" does not.
// Without them the system's crash handling takes the fault (Windows Error
// Reporting, Wine's debugger), which may write the process's memory out;
// with them the process just ends with the fault's code.

#include <cstdio>
#include <cstring>

#include "platform/Secrets.h"

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "hold") == 0)
        farrowdeck::platform::holdSecrets();
    std::fputs("faulting now\n", stderr);
    std::fflush(stderr);
    *static_cast<volatile int*>(nullptr) = 1;
    std::fputs("the fault did not end the program\n", stderr);
    return 0;
}
