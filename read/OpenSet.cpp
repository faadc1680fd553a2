// Opening a set: file 0, the stub's length, the header; the password.
#include "read/SetReader.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "format/Conventions.h"
#include "format/Keystream.h"
#include "format/SetNames.h"
#include "read/Checksums.h"
#include "read/Messages.h"
#include "read/SealedData.h"
#include "support/Crypto.h"

// Built three times: into the core library and, without libstdc++, into the
// Linux stub (musl) and the Windows stub (mingw-w64). Nothing here may
// throw, use the C++ library or `new`, or reach the system but through
// platform/SetIo.h.

namespace farrowdeck::reader {

using detail::fail;
using detail::fileNameOf;
using detail::partPath;
using detail::Reason;


// Opens a set from its file 0 and judges the stored name and the password. openSet() opens the
// path and passes the handle to openSetFd(), which measures the stub, reads the header behind it
// and fills reader->info, through openSealed() for an encrypted set. checkName() and
// checkPassword() work on what that left in info, so they come later. A fresh reader needs
// initReader() first, because openSetFd() begins with closeSet(), which looks at fd0 and frees
// digests.
void initReader(SetReader* reader)
{
    reader->fd0 = io::NoFile;
    // Every member of SetInfo starts as zero; clearing in place keeps an
    // image of the whole structure out of the stub.
    memset(static_cast<void*>(&reader->info), 0, sizeof reader->info);
    reader->tempPath[0] = '\0';
    reader->tempActive = 0;
    reader->tempFolder = io::NoFile;
    reader->digests = nullptr;
    wipeSecret(reader->key, sizeof reader->key);
    reader->recordLength = 0;
    reader->keyAhead = nullptr;
    reader->filesVerified = false;
}

// Can be called again at no harm: the handle and the digests are reset once released. It leaves
// info.path and the parsed header in place, and the error returns below depend on that, as their
// `name` points into info.path and is printed after the close.
void closeSet(SetReader* reader)
{
    if (reader->fd0 != io::NoFile)
        io::closeFile(reader->fd0);
    reader->fd0 = io::NoFile;
    free(reader->digests);
    reader->digests = nullptr;
    detail::dropKeyAhead(reader);
    wipeSecret(reader->key, sizeof reader->key);
    reader->info.unlocked = false;
}

namespace {

// The header of an encrypted set, at the start of `bytes`.
Status openSealed(SetReader* reader, const uint8_t* bytes, size_t length, ReadError* error)
{
    // Fills no stored name: info.name stays as initReader() cleared it, while a plain set gets its
    // name at the end of openSetFd(). On failure the reader is closed here, so openSetFd() can
    // return the status as it is.
    SetInfo& info = reader->info;
    const char* name = fileNameOf(info.path);
    const char* problem = nullptr;
    switch (format::sealed::parseHeader(bytes, length, &info.sealed)) {
    case format::sealed::HeaderStatus::Ok:
        break;
    case format::sealed::HeaderStatus::Truncated:
        problem = "its header is cut off (the file ends inside it)";
        break;
    case format::sealed::HeaderStatus::Unsupported:
        problem = "its encryption header has a version or field this program does not know";
        break;
    case format::sealed::HeaderStatus::BadParameters:
        problem = "its encryption header asks for key derivation or chunk sizes out of range";
        break;
    case format::sealed::HeaderStatus::BadPartFileCount:
        closeSet(reader);
        return fail(error, Status::Damaged, "%s is damaged: its header gives %ld as the number of parts", name,
                    static_cast<long>(info.sealed.partFileCount));
    }
    if (problem) {
        closeSet(reader);
        return fail(error, Status::Damaged, "%s is damaged or unsupported: %s", name, problem);
    }
    info.encrypted = true;
    info.headerLength = static_cast<int64_t>(format::sealed::HeaderLength);
    // Copied so that the number of parts is found in the same field for both kinds of set.
    info.header.partFileCount = info.sealed.partFileCount;
    info.cryptOnly = info.sealed.partFileCount == format::CryptOnlyPartFileCount;
    // File 0 counts as well, so 3 parts make 4 files. The crypt-only value is a marker and not a
    // count, hence the fixed 1.
    info.fileCount = info.cryptOnly ? 1 : static_cast<int64_t>(info.sealed.partFileCount) + 1;
    return Status::Ok;
}

}  // namespace

// When the path cannot be opened, the reader is not touched and a set it already holds stays open.
Status openSet(SetReader* reader, const char* path, ReadError* error)
{
    const io::File fd = io::openRead(path);
    if (fd == io::NoFile)
        return fail(error, Status::Io, "Cannot open %s: %s", path, Reason().text);
    return openSetFd(reader, fd, path, error);
}

// Takes over `fd`: once it is in fd0, closeSet() closes it, and each error return below goes
// through that, so the caller must not close it too. `path` must not point into reader->info,
// which initReader() clears before the path is copied.
Status openSetFd(SetReader* reader, io::File fd, const char* path, ReadError* error)
{
    closeSet(reader);
    initReader(reader);
    reader->fd0 = fd;
    SetInfo& info = reader->info;
    const size_t pathLength = strlen(path);
    if (pathLength >= sizeof info.path) {
        closeSet(reader);
        return fail(error, Status::Io, "The path of the archive is too long");
    }
    memcpy(info.path, path, pathLength + 1);
    const char* name = fileNameOf(info.path);

    io::Entry status;
    if (!io::statFile(fd, &status)) {
        // Made before closeSet(), whose own system calls could replace the error code.
        const Reason why;
        closeSet(reader);
        return fail(error, Status::Io, "Cannot read %s: %s", name, why.text);
    }
    if (!status.regular) {
        closeSet(reader);
        return fail(error, Status::Damaged, "%s is not a file", name);
    }
    StubExtent extent;
    // Kept apart from `error`, because fail() prints this message into error->message, and
    // vsnprintf must not read from the buffer it writes. The message has no subject; the file's
    // name is put in front of it.
    ReadError elfError;
    if (findStub(fd, status.length, &extent, &elfError) != Status::Ok) {
        closeSet(reader);
        return fail(error, elfError.status, "%s %s", name, elfError.message);
    }
    info.stubKind = extent.kind;
    info.machine = extent.machine;
    info.stubLength = extent.stubLength;
    info.firstFileLength = extent.packedLength;
    // Bytes behind the packed length count as signature: a file of 5000 bytes with a packed length
    // of 4200 has 800 of them. The lengths worked out later start from the 4200.
    info.signatureLength = status.length - extent.packedLength;
    info.peChecksumAt = extent.checksumAt;
    info.peCertificateEntryAt = extent.certificateEntryAt;

    const int64_t available = info.firstFileLength - info.stubLength;
    if (available == 0) {
        closeSet(reader);
        return fail(error, Status::Damaged, "%s holds no archive: it ends where the self-extractor ends", name);
    }
    uint8_t bytes[format::MaxHeaderLength];
    // A small set can end before MaxHeaderLength bytes, and asking for more than there is would
    // make a sound file fail as unreadable. With 200 bytes left, 200 are read, and the parser
    // decides whether they hold a whole header. More may be read than the header needs; `consumed`
    // gives its real length.
    const size_t want = available < static_cast<int64_t>(sizeof bytes) ? static_cast<size_t>(available) : sizeof bytes;
    if (!io::readAt(fd, bytes, want, info.stubLength)) {
        const Reason why;
        closeSet(reader);
        return fail(error, Status::Io, "Cannot read %s: %s", name, why.text);
    }
    const size_t stem = format::stemLength(info.path, pathLength);
    memcpy(info.stem, info.path, stem);
    info.stem[stem] = '\0';
    // Tested before the plain parser runs, since an encrypted header has a layout of its own. The
    // stem is set above so that both branches have it.
    if (format::sealed::hasMagic(bytes, want))
        return openSealed(reader, bytes, want, error);
    size_t consumed = 0;
    switch (format::parseHeader(bytes, want, &info.header, &consumed)) {
    case format::ParseStatus::Ok:
        break;
    case format::ParseStatus::Truncated:
        closeSet(reader);
        return fail(error, Status::Damaged, "%s is damaged: its header is cut off (the file ends inside it)", name);
    case format::ParseStatus::BadPartFileCount:
        closeSet(reader);
        return fail(error, Status::Damaged, "%s is damaged: its header gives %ld as the number of parts",
                    name, static_cast<long>(info.header.partFileCount));
    }
    info.headerLength = static_cast<int64_t>(consumed);
    info.cryptOnly = info.header.partFileCount == format::CryptOnlyPartFileCount;
    info.fileCount = info.cryptOnly ? 1 : static_cast<int64_t>(info.header.partFileCount) + 1;
    info.scrambled = info.header.scrambledPassword.length > 0;

    // Joined by length, as the stored bytes may include a NUL, which nameIsSafe() refuses later.
    // No dot is added between the two.
    const format::ShortString& base = info.header.baseName;
    const format::ShortString& extension = info.header.extension;
    memcpy(info.name, base.bytes, base.length);
    memcpy(info.name + base.length, extension.bytes, extension.length);
    info.nameLength = static_cast<size_t>(base.length) + extension.length;
    info.name[info.nameLength] = '\0';
    return Status::Ok;
}

// Tells an unusable name from a forged one. A name that is too long, or refused by the Windows
// rules alone, gives Status::Io and the advice to use --name; one that the Posix rules refuse as
// well gives Status::Damaged. On Windows "aux.txt" is the first kind; "../x" is the second on any
// system.
Status checkName(const SetInfo& info, ReadError* error)
{
    char shown[4 * sizeof info.name + 1];
    if (nameIsSafe(info)) {
        // A name longer than the system takes would fail only at the very
        // end, once the whole file is written; every reader says so first.
        char name[3 * sizeof info.name + 1];
        // Converted once more because the limit applies to the name as the system will write it,
        // which can differ in length from the stored bytes.
        const long length = io::nativeName(info.name, info.nameLength, name, sizeof name);
        if (length >= 0 && io::nameFits(name, static_cast<size_t>(length)))
            return Status::Ok;
        const detail::Reason reason;
        return fail(error, Status::Io,
                    "%s: the stored name \"%s\" is longer than a file name may be here (%s); give --name NEWNAME "
                    "to rebuild the file under a name of your choosing",
                    fileNameOf(info.path), printableName(info, shown, sizeof shown), reason.text);
    }
    printableName(info, shown, sizeof shown);
    // Names that only Windows cannot hold (NameRules::Native is Windows
    // there) are no sign of a forged set: the set was packed elsewhere.
    if (nameIsSafe(info, NameRules::Posix))
        return fail(error, Status::Io,
                    "%s: the stored name \"%s\" cannot be used on Windows; give --name NEWNAME to rebuild the file "
                    "under a name of your choosing",
                    fileNameOf(info.path), shown);
    return fail(error, Status::Damaged, "%s is damaged or forged: the stored name \"%s\" is not a plain file name",
                fileNameOf(info.path), shown);
}

// The stored bytes are the password XORed with the repeating key, so XORing key and password in
// again leaves 0 where they agree: 0x41 under a key byte of 0x20 is stored as 0x61, and 0x61 ^
// 0x20 ^ 0x41 = 0. The differences are gathered over the full length without an early exit. A set
// that stores no password matches whatever is given.
bool passwordMatches(const SetReader* reader, const uint8_t* password, size_t length)
{
    const format::ShortString& stored = reader->info.header.scrambledPassword;
    if (stored.length == 0)
        return true;
    if (length != stored.length)
        return false;
    uint8_t difference = 0;
    for (size_t i = 0; i < length; ++i)
        difference |= static_cast<uint8_t>(
            stored.bytes[i] ^ static_cast<uint8_t>(format::HeaderKey[i % format::HeaderKeyLength]) ^ password[i]);
    return difference == 0;
}

Status checkFirstFile(SetReader* reader, bool* matches, ReadError* error)
{
    // 0 means not judged yet; 1 and -1 keep the answer, so repeated wrong passwords do not check
    // file 0 again. A failed read leaves 0, and the next call tries once more.
    if (reader->firstFileVerdict == 0) {
        bool found = false;
        if (detail::firstFileMatches(reader, &found, error) != Status::Ok)
            return error->status;
        reader->firstFileVerdict = found ? 1 : -1;
    }
    *matches = reader->firstFileVerdict > 0;
    return Status::Ok;
}

Status checkPassword(SetReader* reader, const uint8_t* password, size_t length, ReadError* error)
{
    if (reader->info.encrypted)
        return detail::unlockSealed(reader, password, length, error);
    if (password && passwordMatches(reader, password, length))
        return Status::Ok;
    // Reached without a stored password only when `password` is null, since passwordMatches()
    // accepts anything for such a set.
    if (!reader->info.scrambled)
        return Status::Ok;
    // No stored password is that long: whatever the set, that is the news.
    if (password && length > format::MaxShortString)
        return fail(error, Status::WrongPassword, "%s", format::PasswordTooLong);
    // One changed byte in file 0's header changes the stored password, and
    // no password given matches it then; the checksum file tells that from
    // a wrong password.
    if (password && reader->info.hasChecksums) {
        bool matches = false;
        if (checkFirstFile(reader, &matches, error) != Status::Ok)
            return error->status;
        if (!matches) {
            char file0[4 * io::NameMax + 1];
            char checksums[4 * io::NameMax + 1];
            return fail(error, Status::Damaged, detail::ChecksumMismatchFormat,
                        printableFileName(reader->info.path, file0, sizeof file0),
                        printableFileName(reader->info.checksumPath, checksums, sizeof checksums));
        }
    }
    // Both cases share one status, so a caller that has to tell a missing password from a wrong
    // one must know whether it passed one.
    return fail(error, Status::WrongPassword, password ? "Wrong password" : "A password is needed");
}

}  // namespace farrowdeck::reader
