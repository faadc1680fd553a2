// The temporary files of rebuilds that never finished. A rebuild writes
// ".<name>.<8 hex digits>.part" beside its output and removes it on every
// way out it sees; a SIGKILL, a power cut or a closed console leave it,
// hidden and up to the whole file's size. The next rebuild of that name in
// that folder removes it when it is provably such a leftover -- no program
// has it open (io::openLeftover: a rebuild that is still running holds
// its own), it is shorter than the file, and its bytes are the file's first
// ones (an encrypted set's as its first chunk holds them, so only once the
// password opened it) -- and says so; any other file of that shape it only
// names. All of it relative to the output folder's handle.
#include <stdio.h>
#include <string.h>

#include "format/Header.h"
#include "read/Messages.h"
#include "read/SealedData.h"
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
    SetReader* reader;
    io::File folderHandle;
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

// An encrypted set's leftover against the first bytes of its file, which
// its first chunk holds (only once the password opened it).
bool startsTheSealedRebuild(SetReader* reader, io::File file, int64_t length)
{
    uint8_t first[4096];
    uint8_t left[sizeof first];
    size_t count = 0;
    if (!detail::sealedStart(reader, first, sizeof first, &count))
        return false;
    if (static_cast<int64_t>(count) > length)
        count = static_cast<size_t>(length);
    return count == 0 ? length == 0 : io::readAt(file, left, count, 0) && memcmp(first, left, count) == 0;
}

// Whether the leftover open at `file` is the start of the file that the
// set rebuilds: shorter than it (a whole one may be another rebuild's that
// is about to take its name), and its first bytes, as many as file 0 holds
// up to 64 KiB (of an encrypted set: as its first chunk holds, up to 4 KiB),
// are the rebuilt file's.
bool startsTheRebuild(SetReader* reader, io::File file)
{
    const SetInfo& info = reader->info;
    io::Entry entry;
    if (!info.checked || !io::statFile(file, &entry) || !entry.regular || entry.length >= rebuiltSize(info) ||
        (info.encrypted && !info.unlocked))
        return false;
    if (info.encrypted)
        return startsTheSealedRebuild(reader, file, entry.length);
    const int64_t payloadStart = info.stubLength + info.headerLength;
    int64_t count = info.firstFileLength - payloadStart;
    if (count > entry.length)
        count = entry.length;
    if (count > 65536)
        count = 65536;
    if (count == 0)
        return entry.length == 0;
    // Unscrambled byte by byte: password[j mod L] ^ key[j mod 8], with
    // password[i] = stored[i] ^ key[i mod 8]; no block starts again this early.
    const format::ShortString& stored = info.header.scrambledPassword;
    uint8_t packed[1024];
    uint8_t left[1024];
    for (int64_t at = 0; at < count;) {
        const size_t chunk = count - at < static_cast<int64_t>(sizeof packed) ? static_cast<size_t>(count - at)
                                                                             : sizeof packed;
        if (!io::readAt(reader->fd0, packed, chunk, payloadStart + at) || !io::readAt(file, left, chunk, at))
            return false;
        for (size_t i = 0; i < chunk; ++i) {
            const size_t j = static_cast<size_t>(at) + i;
            uint8_t byte = packed[i];
            if (stored.length > 0) {
                const size_t p = j % stored.length;
                byte ^= stored.bytes[p] ^ static_cast<uint8_t>(format::HeaderKey[p % format::HeaderKeyLength]) ^
                        static_cast<uint8_t>(format::HeaderKey[j % format::HeaderKeyLength]);
            }
            if (byte != left[i])
                return false;
        }
        at += static_cast<int64_t>(chunk);
    }
    return true;
}

bool visit(void* context, const char* entry)
{
    const Search& search = *static_cast<const Search*>(context);
    if (!isTemporaryOf(search, entry))
        return true;
    char path[io::PathCapacity];
    const int length = snprintf(path, sizeof path, "%s%s%s", search.folder, search.separator, entry);
    bool removed = false;
    const io::File file = length > 0 && length < static_cast<int>(sizeof path) ? io::openLeftover(search.folderHandle, path) : io::NoFile;
    if (file != io::NoFile && startsTheRebuild(search.reader, file))
        removed = io::removeLeftover(search.folderHandle, file, path);
    else if (file != io::NoFile)
        io::closeFile(file);
    if (!search.notice)
        return true;
    char shown[4 * io::NameMax + 1];
    printableBytes(entry, strlen(entry), shown, sizeof shown);
    char line[MessageCapacity];
    snprintf(line, sizeof line,
             removed ? "%s%s%s, the start of %s that an interrupted rebuild left, was removed"
                     : "%s%s%s was left by an interrupted rebuild of %s, unless one is still running; it is not the "
                       "whole file",
             search.folder, search.separator, shown, search.shownName);
    search.notice(search.context, line);
    return true;
}

}  // namespace

void settleLeftTemporaries(SetReader* reader, io::File folderHandle, const char* folder, const char* separator,
                           const char* name, size_t nameLength, ProblemSink notice, void* context)
{
    char shownName[4 * io::NameMax + 1];
    printableBytes(name, nameLength, shownName, sizeof shownName);
    Search search{reader, folderHandle, folder, separator, name, temporaryStemLength(name, nameLength), shownName, notice, context};
    io::listFolder(folder, visit, &search);
}

}  // namespace farrowdeck::reader::detail

namespace farrowdeck::reader {
namespace {

struct PackSearch {
    char folder[io::PathCapacity];
    const char* separator;
    const char* file0;  // file 0's name, as the plan stores it
    size_t file0Length;
    ProblemSink notice;
    void* context;
};

// Whether the plan at `path` is a commit plan with file 0 among its names
// ("<length>:<name>" ends a line).
bool planNames(const char* path, const char* name, size_t length)
{
    io::Entry entry;
    const io::File file = io::openSetFile(path, &entry);
    if (file == io::NoFile)
        return false;
    char text[8192];
    const bool read = entry.regular && entry.length > 0 &&
                      entry.length < static_cast<int64_t>(sizeof text) &&
                      io::readAt(file, text, static_cast<size_t>(entry.length), 0);
    io::closeFile(file);
    if (!read)
        return false;
    const size_t size = static_cast<size_t>(entry.length);
    constexpr char Magic[] = "farrowdeck-commit-plan ";
    if (size < sizeof Magic || memcmp(text, Magic, sizeof Magic - 1) != 0)
        return false;
    char needle[32];
    const int prefix = snprintf(needle, sizeof needle, " %lu:", static_cast<unsigned long>(length));
    for (size_t at = 0; at + static_cast<size_t>(prefix) + length < size; ++at) {
        if (memcmp(text + at, needle, static_cast<size_t>(prefix)) == 0 &&
            memcmp(text + at + prefix, name, length) == 0 && text[at + static_cast<size_t>(prefix) + length] == '\n')
            return true;
    }
    return false;
}

bool visitPartial(void* context, const char* entry)
{
    const PackSearch& search = *static_cast<const PackSearch*>(context);
    if (strncmp(entry, io::PartialFolderPrefix, sizeof io::PartialFolderPrefix - 1) != 0)
        return true;
    char plan[io::PathCapacity];
    const int length = snprintf(plan, sizeof plan, "%s%s%s%c%s", search.folder, search.separator, entry,
                                io::Separator, io::CommitPlanName);
    if (length <= 0 || length >= static_cast<int>(sizeof plan) || !planNames(plan, search.file0, search.file0Length))
        return true;
    char shown[4 * io::NameMax + 1];
    detail::printableBytes(entry, strlen(entry), shown, sizeof shown);
    char line[MessageCapacity];
    snprintf(line, sizeof line,
             "%s%s%s was left by a pack of this set that was interrupted while it put the set in place; "
             "\"farrowdeck-cli pack\" of the same file into this folder restores the old set or finishes the new one",
             search.folder, search.separator, shown);
    search.notice(search.context, line);
    return true;
}

}  // namespace

void noteInterruptedPacks(const SetInfo& info, ProblemSink notice, void* context)
{
    if (!notice)
        return;
    PackSearch search{};
    const char* name = fileNameOf(info.path);
    const size_t folderLength = static_cast<size_t>(name - info.path);
    if (folderLength == 0) {
        snprintf(search.folder, sizeof search.folder, ".");
        search.separator = "/";
    } else {
        // The folder without its last separator, and that separator.
        snprintf(search.folder, sizeof search.folder, "%.*s", static_cast<int>(folderLength - 1), info.path);
        search.separator = folderLength == 1 ? "" : info.path[folderLength - 1] == '\\' ? "\\" : "/";
        if (folderLength == 1)
            snprintf(search.folder, sizeof search.folder, "%c", info.path[0]);
    }
    search.file0 = name;
    search.file0Length = strlen(name);
    search.notice = notice;
    search.context = context;
    io::listFolder(search.folder, visitPartial, &search);
}

}  // namespace farrowdeck::reader
