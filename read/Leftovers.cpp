// The temporary files of rebuilds that never finished. A rebuild writes
// ".<name>.<8 hex digits>.part" beside its output and removes it on every
// way out it sees; a SIGKILL, a power cut or a closed console leave it,
// hidden and up to the whole file's size. The next rebuild of that name in
// that folder says so. It never removes one: a rebuild that is still
// running (another stub, another extract) owns a file of that very shape.
#include <stdio.h>
#include <string.h>

#include "read/Messages.h"
#include "read/SetReader.h"

// Built into both stubs too: C headers only, and the system through
// platform/SetIo.h.

namespace farrowdeck::reader::detail {

size_t temporaryStemLength(const char* name, size_t length)
{
    size_t stem = length < TemporaryNameLimit ? length : TemporaryNameLimit;
    while (stem > 0 && stem < length && (static_cast<uint8_t>(name[stem]) & 0xc0) == 0x80)
        --stem;
    return stem;
}

namespace {

struct Search {
    const char* folder;
    const char* separator;
    const char* name;
    size_t stem;
    const char* shownName;
    ProblemSink notice;
    void* context;
};

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// ".<stem>.<8 hex digits>.part", exactly.
bool isTemporaryOf(const Search& search, const char* entry)
{
    constexpr char Suffix[] = ".part";
    constexpr size_t Tag = 8;
    const size_t length = strlen(entry);
    if (length != 1 + search.stem + 1 + Tag + sizeof Suffix - 1 || entry[0] != '.' ||
        memcmp(entry + 1, search.name, search.stem) != 0 || entry[1 + search.stem] != '.')
        return false;
    const char* tag = entry + 2 + search.stem;
    for (size_t i = 0; i < Tag; ++i)
        if (!isHexDigit(tag[i]))
            return false;
    return memcmp(tag + Tag, Suffix, sizeof Suffix - 1) == 0;
}

bool visit(void* context, const char* entry)
{
    const Search& search = *static_cast<const Search*>(context);
    if (!isTemporaryOf(search, entry))
        return true;
    char shown[4 * io::NameMax + 1];
    printableBytes(entry, strlen(entry), shown, sizeof shown);
    char line[MessageCapacity];
    snprintf(line, sizeof line,
             "%s%s%s was left by an interrupted rebuild of %s, unless one is still running; it is not the "
             "whole file",
             search.folder, search.separator, shown, search.shownName);
    search.notice(search.context, line);
    return true;
}

}  // namespace

void noteLeftTemporaries(const char* folder, const char* separator, const char* name, size_t nameLength,
                         ProblemSink notice, void* context)
{
    if (!notice)
        return;
    char shownName[4 * io::NameMax + 1];
    printableBytes(name, nameLength, shownName, sizeof shownName);
    Search search{folder, separator, name, temporaryStemLength(name, nameLength), shownName, notice, context};
    io::listFolder(folder, visit, &search);
}

}  // namespace farrowdeck::reader::detail
