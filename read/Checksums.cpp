/*
 * Loads the checksum file that belongs to a set, holds each line against the name expected in that
 * place, and later compares file 0 with its recorded digest. loadChecksums must succeed and find a
 * file before firstFileMatches can answer, since the digests it leaves in the reader are what the
 * hash is compared with. A Windows file 0 that was signed after packing no longer has the recorded
 * digest, so on a mismatch the two header fields that signing changes are put back in memory and
 * the file is hashed again without its signature. The files on disk are only read.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "format/ChecksumLine.h"
#include "read/SetReader.h"
#include "read/Messages.h"
#include "read/Checksums.h"
#include "format/SetNames.h"

// Reads the checksum file beside file 0. Built into the stubs too: C
// headers only, and the system through platform/SetIo.h.

namespace farrowdeck::reader::detail {
namespace {

// A name from a file we did not write, fit for a message.
struct Shown {
    char text[4 * manifest::MaxNameLength + 1];
    Shown(const char* bytes, size_t length) { printableBytes(bytes, length, text, sizeof text); }
};

// The name that line `index` of the checksum file must carry: the set's
// files in order, then the packed file. False when a path is too long.
bool expectedName(const SetInfo& info, int64_t index, const char** name, size_t* length, char* path)
{
    if (index == info.fileCount) {
        *name = info.name;
        *length = info.nameLength;
        return true;
    }
    if (index == 0) {
        *name = fileNameOf(info.path);
    } else {
        // The name will point into the caller's `path`, so that buffer has to outlive its use.
        if (!partPath(info, index, path))
            return false;
        *name = fileNameOf(path);
    }
    *length = strlen(*name);
    return true;
}

// Holds the open file and its text for one load, so every early return releases both. read() must
// succeed and find the file before parse() is called. The text has no closing NUL; m_length is its
// only bound.
class ChecksumFile {
public:
    // m_name points into the reader's info, so checksumPath must be filled in before this object
    // is made and stay unchanged while it lives.
    ChecksumFile(SetReader* reader, ReadError* error)
        : m_info(reader->info), m_error(error), m_name(fileNameOf(reader->info.checksumPath))
    {
    }
    ~ChecksumFile()
    {
        io::closeFile(m_fd);
        free(m_text);
    }

    // Opens and reads the file; *found is false when there is none.
    Status read(bool* found)
    {
        *found = false;
        io::Entry status;
        m_fd = io::openSetFile(m_info.checksumPath, &status);
        if (m_fd == io::NoFile) {
            if (io::isMissing(io::lastError()))
                return Status::Ok;
            *found = true;
            if (io::isLink(io::lastError()))
                return fail(m_error, Status::Damaged, LinkInSetFormat, shownName());
            return fail(m_error, Status::Io, "Cannot read %s: %s", shownName(), Reason().text);
        }
        *found = true;
        if (!status.regular)
            return fail(m_error, Status::Damaged, "%s is not a file", shownName());
        // Every line has a bound, so a larger file cannot be ours.
        int64_t limit = 0;
        // The arithmetic is checked because the file count sets the bound: a set of 3 files allows
        // 4 lines of the greatest length, plus the comment bytes. The same test limits how much
        // memory is asked for below.
        if (__builtin_mul_overflow(m_info.fileCount + 1,
                                   static_cast<int64_t>(manifest::MaxLineLength + manifest::MaxLineEndExtra), &limit) ||
            __builtin_add_overflow(limit, static_cast<int64_t>(manifest::MaxCommentBytes), &limit) ||
            status.length > limit)
            return malformed("it is larger than the lines of this set can be");
        m_length = static_cast<size_t>(status.length);
        // The extra byte keeps the request above zero for an empty file; malloc(0) may return
        // null, which would be taken for lack of memory.
        m_text = static_cast<char*>(malloc(m_length + 1));
        if (!m_text)
            return fail(m_error, Status::Io, "Cannot read %s: out of memory", shownName());
        // A failed read without a system error means that the file ended before the length taken
        // at opening, which counts as damage and not as a read error.
        if (!io::readAt(m_fd, m_text, m_length, 0))
            return fail(m_error, io::lastError() ? Status::Io : Status::Damaged, "Cannot read %s: %s", shownName(),
                        Reason("it became shorter while it was read").text);
        return Status::Ok;
    }

    // Parses every line and checks its name; fills `digests` (fileCount + 1
    // of them). Messages count lines as an editor does, blank ones too.
    Status parse(uint8_t* digests)
    {
        // An encrypted set's checksum file names no packed file.
        const int64_t expected = m_info.fileCount + (m_info.encrypted ? 0 : 1);
        int64_t index = 0;
        int64_t lineNumber = 0;
        for (size_t at = 0; at < m_length;) {
            const char* line = m_text + at;
            const char* end = static_cast<const char*>(memchr(line, '\n', m_length - at));
            const size_t length = end ? static_cast<size_t>(end - line) : m_length - at;
            // Steps over the newline too. For "ab\ncd" the lines start at 0 and 3; the last has no
            // newline, so `at` becomes 6, past the 5 bytes, and the loop ends.
            at += length + 1;
            ++lineNumber;
            manifest::Line parsed;
            switch (manifest::parseLine(line, length, &parsed)) {
            case manifest::LineStatus::Ok:
                break;
            case manifest::LineStatus::Skipped:
                // A skipped line has been counted in lineNumber but uses up no index, so the next
                // real line is still held against the same file.
                continue;
            case manifest::LineStatus::BadDigest:
                return malformedLine(lineNumber, "does not begin with 64 hexadecimal digits");
            case manifest::LineStatus::BadSeparator:
                return malformedLine(lineNumber, "has no two spaces between checksum and name");
            case manifest::LineStatus::BadName:
                return malformedLine(lineNumber, "names no file");
            }
            const Shown found(parsed.name, parsed.nameLength);
            // Besides reporting a surplus line, this keeps the copy below inside `digests`,
            // because `expected` is at most fileCount + 1.
            if (index >= expected)
                return fail(m_error, Status::Damaged,
                            "%s does not match this set: line %lld names \"%s\", which is no file of this set",
                            shownName(), static_cast<long long>(lineNumber), found.text);
            const char* name = nullptr;
            size_t nameLength = 0;
            char path[io::PathCapacity];
            if (!expectedName(m_info, index, &name, &nameLength, path))
                return fail(m_error, Status::Io, "The path of part %lld is too long", static_cast<long long>(index));
            // Names are compared byte for byte and in set order, so with the lines of parts 1 and
            // 2 swapped the check fails at the first of them.
            if (nameLength != parsed.nameLength || memcmp(name, parsed.name, nameLength) != 0) {
                const Shown wanted(name, nameLength);
                return fail(m_error, Status::Damaged,
                            "%s does not match this set: line %lld names \"%s\" where \"%s\" belongs", shownName(),
                            static_cast<long long>(lineNumber), found.text, wanted.text);
            }
            // Slot 0 is file 0's digest, the one that the first-file checks read; slot i begins at
            // i * digest::Length.
            memcpy(digests + index * digest::Length, parsed.digest, digest::Length);
            ++index;
        }
        // The text ran out early. Lines are matched in order, so `index` is the first file left
        // without one.
        if (index < expected) {
            const char* name = nullptr;
            size_t nameLength = 0;
            char path[io::PathCapacity];
            if (!expectedName(m_info, index, &name, &nameLength, path))
                return fail(m_error, Status::Io, "The path of part %lld is too long", static_cast<long long>(index));
            const Shown wanted(name, nameLength);
            return fail(m_error, Status::Damaged, "%s does not match this set: it has no line for \"%s\"",
                        shownName(), wanted.text);
        }
        return Status::Ok;
    }

private:
    // The result lies in m_shown, so it is good only while this object lives.
    const char* shownName()
    {
        printableBytes(m_name, strlen(m_name), m_shown, sizeof m_shown);
        return m_shown;
    }

    Status malformed(const char* what)
    {
        return fail(m_error, Status::Damaged, "%s is malformed: %s", shownName(), what);
    }

    Status malformedLine(int64_t lineNumber, const char* what)
    {
        return fail(m_error, Status::Damaged, "%s is malformed: line %lld %s", shownName(),
                    static_cast<long long>(lineNumber), what);
    }

    const SetInfo& m_info;
    ReadError* m_error;
    const char* m_name;
    char m_shown[4 * io::NameMax + 1];
    io::File m_fd = io::NoFile;
    char* m_text = nullptr;
    size_t m_length = 0;
};

}  // namespace

// Old digests are dropped before anything can fail, so after an error the reader has none. Ok does
// not mean that there is a checksum file: when it is missing the result is also Ok, and only
// hasChecksums tells the difference. The reader owns the new digests, and the next load frees
// them.
Status loadChecksums(SetReader* reader, ReadError* error)
{
    SetInfo& info = reader->info;
    info.hasChecksums = false;
    free(reader->digests);
    reader->digests = nullptr;
    reader->firstFileVerdict = 0;
    if (format::checksumFilePath(info.checksumPath, sizeof info.checksumPath, info.stem) < 0) {
        info.checksumPath[0] = '\0';
        return fail(error, Status::Io, "The path of the checksum file is too long");
    }
    ChecksumFile file(reader, error);
    bool found = false;
    Status status = file.read(&found);
    if (status != Status::Ok || !found)
        return status;
    // The slot after the last file is for the packed file. An encrypted set has no line for that,
    // so its last slot is never filled and must not be read.
    const size_t count = static_cast<size_t>(info.fileCount) + 1;
    auto* digests = static_cast<uint8_t*>(malloc(count * digest::Length));
    if (!digests)
        return fail(error, Status::Io, "Cannot read %s: out of memory", fileNameOf(info.checksumPath));
    status = file.parse(digests);
    // The digests go to the reader only once every line has passed; until then this function has
    // to free them.
    if (status != Status::Ok) {
        free(digests);
        return status;
    }
    reader->digests = digests;
    info.hasChecksums = true;
    return Status::Ok;
}

namespace {

constexpr size_t FirstFileChunk = 64 * 1024;

// The two header fields signing changes, in file order (the CheckSum lies
// before the data directories).
struct SignedField {
    int64_t at;
    int64_t length;
};

// These are the 4-byte CheckSum and the 8-byte certificate table entry, an offset and a size, of
// the PE optional header.
void signedFields(const SetInfo& info, SignedField fields[2])
{
    fields[0] = SignedField{info.peChecksumAt, 4};
    fields[1] = SignedField{info.peCertificateEntryAt, 8};
}

// Reads file 0's first `length` bytes in chunks; `visit` sees each with its
// offset, before the hasher does, and may change it.
template <typename Visit>
Status hashFirstFile(SetReader* reader, int64_t length, uint8_t out[digest::Length], ReadError* error, Visit visit)
{
    const SetInfo& info = reader->info;
    auto* buffer = static_cast<uint8_t*>(malloc(FirstFileChunk));
    digest::Hasher* hasher = digest::createHasher();
    Status status = Status::Ok;
    if (!buffer || !hasher)
        status = fail(error, Status::Io, "Cannot read the set: out of memory");
    for (int64_t at = 0; status == Status::Ok && at < length;) {
        const int64_t left = length - at;
        // The last chunk is cut to what is left: 150000 bytes are read as 65536, 65536 and 18928.
        const size_t size = left < static_cast<int64_t>(FirstFileChunk) ? static_cast<size_t>(left) : FirstFileChunk;
        if (!io::readAt(reader->fd0, buffer, size, at)) {
            const bool ended = io::lastError() == 0;
            status = fail(error, ended ? Status::Damaged : Status::Io, "Cannot read %s: %s", fileNameOf(info.path),
                          Reason("it became shorter while it was read").text);
            break;
        }
        visit(buffer, size, at);
        digest::addBytes(hasher, buffer, size);
        at += static_cast<int64_t>(size);
    }
    // `out` is written only when the whole range was read; after a failure it must not be used.
    if (status == Status::Ok)
        digest::finishDigest(hasher, out);
    if (hasher)
        digest::destroyHasher(hasher);
    free(buffer);
    return status;
}

}  // namespace

// Says whether the state before signing can be worked out: a Windows stub with a signature, and
// both fields known, in order, not overlapping and inside the stub. addUnsignedBytes walks the
// fields in one forward pass and depends on that order.
bool firstFileRestorable(const SetInfo& info)
{
    SignedField fields[2];
    signedFields(info, fields);
    return info.stubKind == StubKind::Windows && info.signatureLength > 0 && fields[0].at > 0 &&
           fields[0].at + fields[0].length <= fields[1].at && fields[1].at > 0 &&
           fields[1].at + fields[1].length <= info.stubLength;
}

// Sums a chunk as it was before signing, with both fields as zeros and everything from
// firstFileLength on left out. The chunk itself is not changed, because the hasher must still see
// the bytes as they are on disk.
void addUnsignedBytes(format::pe::ImageChecksum* checksum, const SetInfo& info, const uint8_t* bytes, size_t size,
                      int64_t offset)
{
    static const uint8_t zeros[8] = {};
    if (offset >= info.firstFileLength)
        return;
    const int64_t end = offset + static_cast<int64_t>(size) < info.firstFileLength
                            ? offset + static_cast<int64_t>(size)
                            : info.firstFileLength;
    SignedField fields[2];
    signedFields(info, fields);
    int64_t at = offset;
    for (const SignedField& field : fields) {
        // `at` is the first offset not yet summed. With fields at 216 and 296 a chunk from 0 gives
        // bytes 0 to 215, four zeros, bytes 220 to 295, eight zeros, then the rest from 304. A
        // field across a chunk edge is zeroed in two goes: one at 65534 gets two zeros from the
        // chunk that ends at 65536 and two from the next.
        const int64_t from = field.at > at ? field.at : at;
        const int64_t to = field.at + field.length < end ? field.at + field.length : end;
        if (from >= to)
            continue;
        checksum->add(bytes + (at - offset), static_cast<size_t>(from - at));
        checksum->add(zeros, static_cast<size_t>(to - from));
        at = to;
    }
    checksum->add(bytes + (at - offset), static_cast<size_t>(end - at));
}

// Hashes file 0 without its signature, with `checksum` in the CheckSum field and zeros in the
// certificate entry, and compares the result with slot 0. `*matches` is set only when the reading
// succeeds.
Status restoredFirstFileMatches(SetReader* reader, uint32_t checksum, bool* matches, ReadError* error)
{
    const SetInfo& info = reader->info;
    uint8_t fieldBytes[2][8] = {};
    // The field is little-endian: 0x00012345 is laid out as 45 23 01 00. The second row stays zero
    // for the certificate entry.
    for (int i = 0; i < 4; ++i)
        fieldBytes[0][i] = static_cast<uint8_t>(checksum >> (8 * i));
    SignedField fields[2];
    signedFields(info, fields);
    uint8_t found[digest::Length];
    const Status status =
        hashFirstFile(reader, info.firstFileLength, found, error, [&](uint8_t* bytes, size_t size, int64_t offset) {
            for (int f = 0; f < 2; ++f) {
                for (int64_t i = 0; i < fields[f].length; ++i) {
                    // The place of the field's byte within this chunk; when it is negative or past
                    // the end, the byte belongs to another chunk. Going byte by byte lets a field
                    // be split between two.
                    const int64_t at = fields[f].at + i - offset;
                    if (at >= 0 && at < static_cast<int64_t>(size))
                        bytes[at] = fieldBytes[f][i];
                }
            }
        });
    if (status == Status::Ok)
        *matches = memcmp(found, reader->digests, digest::Length) == 0;
    return status;
}

// Reads file 0 once when the digest matches, and a second time only when it does not and a later
// signature could be the reason. The caller may use `*matches` only when the status is Ok.
Status firstFileMatches(SetReader* reader, bool* matches, ReadError* error)
{
    SetInfo& info = reader->info;
    if (!info.hasChecksums || !reader->digests)
        return fail(error, Status::Io, "The set has no checksum file");
    // All of file 0, a signature added after packing included, as its line
    // says when the packer signed it; the packer's CheckSum of the bytes
    // from before a later signature is summed on the way.
    const bool restorable = firstFileRestorable(info);
    format::pe::ImageChecksum unsignedSum;
    uint8_t found[digest::Length];
    // The hash takes in the signature, while addUnsignedBytes stops at firstFileLength, so one
    // pass yields both the digest of the file as it is and the checksum from before signing.
    Status status = hashFirstFile(reader, info.firstFileLength + info.signatureLength, found, error,
                                  [&](uint8_t* bytes, size_t size, int64_t offset) {
                                      if (restorable)
                                          addUnsignedBytes(&unsignedSum, info, bytes, size, offset);
                                  });
    if (status != Status::Ok)
        return status;
    *matches = memcmp(found, reader->digests, digest::Length) == 0;
    // If the restored file matches, the contents are as packed and only a signature was added.
    // That counts as a match, and signedAfterPacking records how it was reached.
    if (!*matches && restorable) {
        status = restoredFirstFileMatches(reader, unsignedSum.finish(), matches, error);
        if (status == Status::Ok && *matches)
            info.signedAfterPacking = true;
    }
    return status;
}

}  // namespace farrowdeck::reader::detail
