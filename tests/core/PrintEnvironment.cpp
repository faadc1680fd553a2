// Prints its environment, one NAME=value a line: the child whose view of
// the environment ChildEnvironmentTest checks on Windows.

#include <cstdio>
#include <cstdlib>

int main()
{
    for (char** entry = _environ; entry != nullptr && *entry != nullptr; ++entry)
        std::puts(*entry);
    return 0;
}
