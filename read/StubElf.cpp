#include <string.h>

#include "read/SetReader.h"
#include "read/Messages.h"
#include "support/LittleEndian.h"

// Finds where the self-extractor at the head of file 0 ends. The writer
// copies it unchanged and records no length, so its own ELF headers are the
// only witness: nothing of the executable lies beyond the last of its
// tables, segments and sections. The file may be forged; every offset is
// checked against its length before it is used.

namespace farrowdeck::reader {

using detail::fail;
using detail::Extent;
using detail::Reason;

namespace {

// The executables' headers store their numbers little-endian.
using le::load;

constexpr size_t ElfHeaderSize = 64;
constexpr size_t ProgramHeaderSize = 56;
constexpr size_t SectionHeaderSize = 64;
constexpr uint32_t SectionNull = 0;
constexpr uint32_t SectionNoBits = 8;
// Far more sections than any real executable has; bounds the work a forged
// header can ask for.
constexpr uint64_t MaxSections = 1 << 20;

struct ElfExtent : Extent {
    io::File fd;

    bool readTable(uint64_t offset, uint64_t count, uint64_t entrySize, const char* what,
                   bool (*visit)(ElfExtent*, const uint8_t* entry))
    {
        if (count == 0)
            return true;
        if (entrySize > 0xffff || !cover(offset, count * entrySize, what))
            return false;
        uint8_t chunk[64 * 64];
        // Entries larger than the chunk (a forged entry size) are read one
        // at a time; only their first 64 bytes are looked at.
        const uint64_t perChunk = entrySize <= sizeof chunk ? sizeof chunk / entrySize : 1;
        const uint64_t readSize = entrySize <= sizeof chunk ? entrySize : SectionHeaderSize;
        for (uint64_t done = 0; done < count;) {
            const uint64_t entries = count - done < perChunk ? count - done : perChunk;
            const uint64_t bytes = entries == 1 ? readSize : entries * entrySize;
            if (!io::readAt(fd, chunk, bytes, static_cast<int64_t>(offset + done * entrySize))) {
                fail(error, Status::Io, "cannot be read (%s)", Reason().text);
                return false;
            }
            for (uint64_t i = 0; i < entries; ++i)
                if (!visit(this, chunk + i * entrySize))
                    return false;
            done += entries;
        }
        return true;
    }
};

bool visitSegment(ElfExtent* extent, const uint8_t* entry)
{
    return extent->cover(load(entry + 8, 8), load(entry + 32, 8), "segments");
}

bool visitSection(ElfExtent* extent, const uint8_t* entry)
{
    const uint32_t type = static_cast<uint32_t>(load(entry + 4, 4));
    if (type == SectionNull || type == SectionNoBits)
        return true;
    return extent->cover(load(entry + 24, 8), load(entry + 32, 8), "sections");
}

}  // namespace

Status findElfLength(io::File fd, int64_t fileLength, int64_t* stubLength, ReadError* error)
{
    uint8_t elf[ElfHeaderSize];
    if (fileLength < static_cast<int64_t>(ElfHeaderSize) || !io::readAt(fd, elf, sizeof elf, 0) ||
        memcmp(elf, "\x7f" "ELF", 4) != 0)
        return fail(error, Status::Damaged, "is not a self-extracting archive (no executable at its head)");
    if (elf[4] != 2 || elf[5] != 1)
        return fail(error, Status::Damaged, "is not a self-extracting archive for this system (not a 64-bit little-endian executable)");

    ElfExtent extent{{fileLength, 0, error}, fd};
    const uint64_t headerSize = load(elf + 52, 2);
    if (!extent.cover(0, headerSize < ElfHeaderSize ? ElfHeaderSize : headerSize, "headers"))
        return error->status;

    const uint64_t programOffset = load(elf + 32, 8);
    const uint64_t programEntry = load(elf + 54, 2);
    const uint64_t programCount = load(elf + 56, 2);
    if (programCount != 0 && programEntry < ProgramHeaderSize)
        return fail(error, Status::Damaged, "is damaged: its program headers are malformed");
    if (!extent.readTable(programOffset, programCount, programEntry, "program headers", visitSegment))
        return error->status;

    const uint64_t sectionOffset = load(elf + 40, 8);
    const uint64_t sectionEntry = load(elf + 58, 2);
    uint64_t sectionCount = load(elf + 60, 2);
    if (sectionOffset != 0) {
        if (sectionEntry < SectionHeaderSize)
            return fail(error, Status::Damaged, "is damaged: its section headers are malformed");
        if (sectionCount == 0) {
            // Many sections: the real count is in the first entry's size.
            uint8_t first[SectionHeaderSize];
            if (!extent.cover(sectionOffset, SectionHeaderSize, "section headers"))
                return error->status;
            if (!io::readAt(fd, first, sizeof first, static_cast<int64_t>(sectionOffset)))
                return fail(error, Status::Io, "cannot be read (%s)", Reason().text);
            sectionCount = load(first + 32, 8);
        }
        if (sectionCount > MaxSections)
            return fail(error, Status::Damaged, "is damaged: its section count is implausible");
        if (!extent.readTable(sectionOffset, sectionCount, sectionEntry, "section headers", visitSection))
            return error->status;
    }
    *stubLength = static_cast<int64_t>(extent.end);
    return Status::Ok;
}

}  // namespace farrowdeck::reader
