#include <string.h>

#include "read/SetReader.h"
#include "read/Messages.h"

// Where a Windows self-extractor at the head of file 0 ends. A PE image
// keeps everything it loads in its sections' raw data; what a linker or a
// signing tool may add behind them (a COFF symbol table, a certificate
// table) is found from the headers too. As with ELF, the file may be
// forged: every offset is checked against its length before it is used.

namespace farrowdeck::reader {

using detail::fail;
using detail::Extent;
using detail::Reason;

namespace {

uint64_t load(const uint8_t* bytes, int width)
{
    return detail::loadLittleEndian(bytes, width);
}

constexpr size_t DosHeaderSize = 64;
constexpr size_t CoffHeaderSize = 24;  // "PE\0\0" and the file header
constexpr size_t SectionHeaderSize = 40;
constexpr size_t SymbolSize = 18;
constexpr uint16_t Pe32Magic = 0x10b;
constexpr uint16_t Pe32PlusMagic = 0x20b;
constexpr unsigned CertificateDirectory = 4;

Status readFailed(ReadError* error)
{
    return fail(error, Status::Io, "cannot be read (%s)", Reason().text);
}

}  // namespace

Status findPeLength(io::File fd, int64_t fileLength, int64_t* stubLength, ReadError* error)
{
    Extent extent{fileLength, 0, error};
    uint8_t dos[DosHeaderSize];
    if (!extent.cover(0, sizeof dos, "headers"))
        return error->status;
    if (!io::readAt(fd, dos, sizeof dos, 0))
        return readFailed(error);
    const uint64_t peOffset = load(dos + 0x3c, 4);

    // The file header and the optional header's fixed part with all
    // sixteen data directories: 24 + 240 bytes at most.
    uint8_t pe[CoffHeaderSize + 240];
    if (!extent.cover(peOffset, CoffHeaderSize, "headers"))
        return error->status;
    if (!io::readAt(fd, pe, CoffHeaderSize, static_cast<int64_t>(peOffset)))
        return readFailed(error);
    if (memcmp(pe, "PE\0\0", 4) != 0)
        return fail(error, Status::Damaged, "is not a self-extracting archive (its Windows program has no PE header)");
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
    if (optionalRead >= 64 && !extent.cover(0, load(optional + 60, 4), "headers"))  // SizeOfHeaders
        return error->status;
    if (optionalRead >= countAt + 4) {
        const uint64_t directories = load(optional + countAt, 4);
        const size_t entryAt = countAt + 4 + CertificateDirectory * 8;
        if (directories > CertificateDirectory && optionalRead >= entryAt + 8) {
            // The certificate table's address is a file offset, not an RVA.
            const uint64_t offset = load(optional + entryAt, 4);
            const uint64_t size = load(optional + entryAt + 4, 4);
            if (size != 0 && !extent.cover(offset, size, "certificate table"))
                return error->status;
        }
    }

    const uint64_t tableOffset = peOffset + CoffHeaderSize + optionalSize;
    if (!extent.cover(tableOffset, sectionCount * SectionHeaderSize, "section headers"))
        return error->status;
    uint8_t section[SectionHeaderSize];
    for (uint64_t i = 0; i < sectionCount; ++i) {
        if (!io::readAt(fd, section, sizeof section, static_cast<int64_t>(tableOffset + i * SectionHeaderSize)))
            return readFailed(error);
        const uint64_t rawSize = load(section + 16, 4);
        const uint64_t rawOffset = load(section + 20, 4);
        if (rawSize != 0 && !extent.cover(rawOffset, rawSize, "sections"))
            return error->status;
    }

    if (symbolOffset != 0) {
        // A COFF symbol table, followed by its string table whose first
        // four bytes give the string table's length.
        const uint64_t symbols = symbolCount * SymbolSize;
        uint8_t stringsLength[4];
        if (!extent.cover(symbolOffset, symbols + 4, "symbol table"))
            return error->status;
        if (!io::readAt(fd, stringsLength, 4, static_cast<int64_t>(symbolOffset + symbols)))
            return readFailed(error);
        const uint64_t strings = load(stringsLength, 4);
        if (!extent.cover(symbolOffset + symbols, strings < 4 ? 4 : strings, "symbol table"))
            return error->status;
    }
    *stubLength = static_cast<int64_t>(extent.end);
    return Status::Ok;
}

Status findStubLength(io::File fd, int64_t fileLength, int64_t* stubLength, ReadError* error, StubKind* kind)
{
    if (kind)
        *kind = StubKind::Unknown;
    uint8_t magic[4] = {};
    if (fileLength >= static_cast<int64_t>(sizeof magic) && !io::readAt(fd, magic, sizeof magic, 0))
        return readFailed(error);
    if (fileLength >= static_cast<int64_t>(sizeof magic) && memcmp(magic, "\x7f" "ELF", 4) == 0) {
        if (kind)
            *kind = StubKind::Linux;
        return findElfLength(fd, fileLength, stubLength, error);
    }
    if (fileLength >= static_cast<int64_t>(sizeof magic) && magic[0] == 'M' && magic[1] == 'Z') {
        if (kind)
            *kind = StubKind::Windows;
        return findPeLength(fd, fileLength, stubLength, error);
    }
    return fail(error, Status::Damaged,
                "is not a self-extracting archive (it begins with neither a Windows nor a Linux program)");
}

}  // namespace farrowdeck::reader
