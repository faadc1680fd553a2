#include <string.h>

#include "format/PeImage.h"
#include "read/SetReader.h"
#include "read/Messages.h"
#include "support/LittleEndian.h"

// Where a Windows self-extractor at the head of file 0 ends. A PE image
// keeps everything it loads in its sections' raw data; what a linker may
// add behind them (a COFF symbol table) is found from the headers too, and
// so is a certificate table: the program's own when it was signed before
// the data followed it, a signature of the whole file 0 when it ends the
// file (see format/PeImage.h). As with ELF, the file may be forged: every
// offset is checked against its length before it is used.

namespace farrowdeck::reader {

using detail::fail;
using detail::Extent;
using detail::Reason;

namespace {

// The executables' headers store their numbers little-endian.
using le::load;

using format::pe::DosHeaderSize;
constexpr size_t CoffHeaderSize = 24;  // "PE\0\0" and the file header
constexpr size_t SectionHeaderSize = 40;
constexpr size_t SymbolSize = 18;
constexpr uint16_t Pe32Magic = 0x10b;
using format::pe::Pe32PlusMagic;
constexpr unsigned CertificateDirectory = 4;

Status readFailed(ReadError* error)
{
    return fail(error, Status::Io, "cannot be read (%s)", Reason().text);
}

// The data of a set ends where a signature appended to file 0 after
// packing begins, less the zeros that aligned the certificate table; the
// packer's record of file 0's length says how many those were (the data's
// own last bytes may be zeros too). Without a record, only a file that
// needed no alignment (its last byte before the table is not zero) or one
// that holds nothing behind the program can be told.
Status findPackedLength(io::File fd, const uint8_t* dos, uint64_t programEnd, uint64_t certificateOffset,
                        int64_t* packedLength, ReadError* error)
{
    const uint8_t* record = dos + format::pe::PackedLengthAt;
    const bool recorded = memcmp(record, format::pe::PackedLengthMark, sizeof format::pe::PackedLengthMark) == 0;
    uint8_t gap[format::pe::CertificateAlignment] = {};
    uint64_t packed = certificateOffset;
    if (recorded) {
        packed = load(record + sizeof format::pe::PackedLengthMark, 8);
    } else if (certificateOffset > programEnd) {
        if (!io::readAt(fd, gap, 1, static_cast<int64_t>(certificateOffset - 1)))
            return readFailed(error);
        if (gap[0] == 0)
            packed = programEnd;
    }
    const uint64_t padding = certificateOffset - packed;
    bool fits = packed >= programEnd && packed <= certificateOffset && padding < sizeof gap;
    if (fits && padding > 0 && !io::readAt(fd, gap, padding, static_cast<int64_t>(packed)))
        return readFailed(error);
    for (uint64_t i = 0; fits && i < padding; ++i)
        fits = gap[i] == 0;
    if (fits) {
        *packedLength = static_cast<int64_t>(packed);
        return Status::Ok;
    }
    if (recorded)
        return fail(error, Status::Damaged, "is damaged: its recorded length does not fit its signature");
    return fail(error, Status::Damaged,
                "was signed after packing and does not record where its data ended before (it was packed by an "
                "older Farrowdeck): pack the file again and sign the new set");
}

// Every section's raw data lies inside the file, and the program reaches
// to the end of the furthest.
Status coverSections(io::File fd, uint64_t tableOffset, uint64_t sectionCount, Extent* extent)
{
    ReadError* error = extent->error;
    if (!extent->cover(tableOffset, sectionCount * SectionHeaderSize, "section headers"))
        return error->status;
    uint8_t section[SectionHeaderSize];
    for (uint64_t i = 0; i < sectionCount; ++i) {
        if (!io::readAt(fd, section, sizeof section, static_cast<int64_t>(tableOffset + i * SectionHeaderSize)))
            return readFailed(error);
        const uint64_t rawSize = load(section + 16, 4);
        const uint64_t rawOffset = load(section + 20, 4);
        if (rawSize != 0 && !extent->cover(rawOffset, rawSize, "sections"))
            return error->status;
    }
    return Status::Ok;
}

// A COFF symbol table, followed by its string table whose first four bytes
// give the string table's length; none when `symbolOffset` is 0.
Status coverSymbols(io::File fd, uint64_t symbolOffset, uint64_t symbolCount, Extent* extent)
{
    if (symbolOffset == 0)
        return Status::Ok;
    ReadError* error = extent->error;
    const uint64_t symbols = symbolCount * SymbolSize;
    uint8_t stringsLength[4];
    if (!extent->cover(symbolOffset, symbols + 4, "symbol table"))
        return error->status;
    if (!io::readAt(fd, stringsLength, 4, static_cast<int64_t>(symbolOffset + symbols)))
        return readFailed(error);
    const uint64_t strings = load(stringsLength, 4);
    if (!extent->cover(symbolOffset + symbols, strings < 4 ? 4 : strings, "symbol table"))
        return error->status;
    return Status::Ok;
}

}  // namespace

Status findPeExtent(io::File fd, int64_t fileLength, StubExtent* out, ReadError* error)
{
    Extent extent{fileLength, 0, error};
    uint8_t dos[DosHeaderSize];
    if (!extent.cover(0, sizeof dos, "headers"))
        return error->status;
    if (!io::readAt(fd, dos, sizeof dos, 0))
        return readFailed(error);
    const uint64_t peOffset = load(dos + format::pe::PeOffsetAt, 4);

    // The file header and the optional header's fixed part with all
    // sixteen data directories: 24 + 240 bytes at most.
    uint8_t pe[CoffHeaderSize + 240];
    if (!extent.cover(peOffset, CoffHeaderSize, "headers"))
        return error->status;
    if (!io::readAt(fd, pe, CoffHeaderSize, static_cast<int64_t>(peOffset)))
        return readFailed(error);
    if (memcmp(pe, "PE\0\0", 4) != 0)
        return fail(error, Status::Damaged, "is not a self-extracting archive (its Windows program has no PE header)");
    out->machine = static_cast<uint16_t>(load(pe + 4, 2));
    const uint64_t sectionCount = load(pe + 6, 2);
    const uint64_t symbolOffset = load(pe + 12, 4);
    const uint64_t symbolCount = load(pe + 16, 4);
    const uint64_t optionalSize = load(pe + 20, 2);
    if (!extent.cover(peOffset + CoffHeaderSize, optionalSize, "headers"))
        return error->status;
    const size_t optionalRead = optionalSize < sizeof pe - CoffHeaderSize ? optionalSize : sizeof pe - CoffHeaderSize;
    if (optionalRead < 2 || !io::readAt(fd, pe + CoffHeaderSize, optionalRead, static_cast<int64_t>(peOffset + CoffHeaderSize)))
        return optionalRead < 2 ? fail(error, Status::Damaged, "is damaged: its PE optional header is missing")
                                : readFailed(error);
    const uint8_t* optional = pe + CoffHeaderSize;
    const uint64_t magic = load(optional, 2);
    if (magic != Pe32PlusMagic && magic != Pe32Magic)
        return fail(error, Status::Damaged, "is damaged: its PE optional header is of an unknown kind");
    const size_t countAt = magic == Pe32PlusMagic ? 108 : 92;
    const uint64_t optionalAt = peOffset + CoffHeaderSize;
    if (optionalRead >= format::pe::ChecksumAt + 4)
        out->checksumAt = static_cast<int64_t>(optionalAt + format::pe::ChecksumAt);
    if (optionalRead >= 64 && !extent.cover(0, load(optional + 60, 4), "headers"))  // SizeOfHeaders
        return error->status;
    uint64_t certificateOffset = 0;
    uint64_t certificateSize = 0;
    if (optionalRead >= countAt + 4) {
        const uint64_t directories = load(optional + countAt, 4);
        const size_t entryAt = countAt + 4 + CertificateDirectory * 8;
        if (directories > CertificateDirectory && optionalRead >= entryAt + 8) {
            // The certificate table's address is a file offset, not an RVA.
            certificateOffset = load(optional + entryAt, 4);
            certificateSize = load(optional + entryAt + 4, 4);
            out->certificateEntryAt = static_cast<int64_t>(optionalAt + entryAt);
        }
    }

    const Status covered = coverSections(fd, peOffset + CoffHeaderSize + optionalSize, sectionCount, &extent);
    if (covered != Status::Ok)
        return covered;
    const Status symbols = coverSymbols(fd, symbolOffset, symbolCount, &extent);
    if (symbols != Status::Ok)
        return symbols;

    out->packedLength = fileLength;
    if (certificateSize != 0) {
        const uint64_t programEnd = extent.end;
        if (!extent.cover(certificateOffset, certificateSize, "certificate table"))
            return error->status;
        // A table that ends the file behind everything else was appended
        // to the whole file: a signature of file 0, not part of the
        // program. One inside was the program's own before the data
        // followed it.
        if (certificateOffset + certificateSize == static_cast<uint64_t>(fileLength) &&
            certificateOffset >= programEnd) {
            extent.end = programEnd;
            const Status found =
                findPackedLength(fd, dos, programEnd, certificateOffset, &out->packedLength, error);
            if (found != Status::Ok)
                return found;
        }
    }
    out->stubLength = static_cast<int64_t>(extent.end);
    return Status::Ok;
}

Status findStub(io::File fd, int64_t fileLength, StubExtent* extent, ReadError* error)
{
    *extent = StubExtent{};
    uint8_t magic[4] = {};
    if (fileLength >= static_cast<int64_t>(sizeof magic) && !io::readAt(fd, magic, sizeof magic, 0))
        return readFailed(error);
    if (fileLength >= static_cast<int64_t>(sizeof magic) && memcmp(magic, "\x7f" "ELF", 4) == 0) {
        extent->kind = StubKind::Linux;
        extent->packedLength = fileLength;
        uint8_t machine[2] = {};
        if (fileLength >= 20 && io::readAt(fd, machine, sizeof machine, 18))
            extent->machine = static_cast<uint16_t>(load(machine, 2));
        return findElfLength(fd, fileLength, &extent->stubLength, error);
    }
    if (fileLength >= static_cast<int64_t>(sizeof magic) && magic[0] == 'M' && magic[1] == 'Z') {
        extent->kind = StubKind::Windows;
        return findPeExtent(fd, fileLength, extent, error);
    }
    return fail(error, Status::Damaged,
                "is not a self-extracting archive (it begins with neither a Windows nor a Linux program)");
}

Status findStubLength(io::File fd, int64_t fileLength, int64_t* stubLength, ReadError* error, StubKind* kind)
{
    StubExtent extent;
    const Status status = findStub(fd, fileLength, &extent, error);
    if (kind)
        *kind = extent.kind;
    if (status == Status::Ok)
        *stubLength = extent.stubLength;
    return status;
}

}  // namespace farrowdeck::reader
