#pragma once
// Helpers that the parts of the set reader share. Used inside read/ only.

#include <stddef.h>
#include <stdint.h>

#include "read/SetReader.h"

namespace farrowdeck::reader::detail {

// Fills `error` and returns `status`.
Status fail(ReadError* error, Status status, const char* format, ...) __attribute__((format(printf, 3, 4)));

using reader::fileNameOf;

// The system's text for io::lastError() taken when it is made, or `ended`
// when that is 0 (a file that ended early). Use it as a temporary:
// fail(error, status, "... %s", Reason().text).
struct Reason {
    explicit Reason(const char* ended = "the file ended early");
    char text[192];
};

// Name bytes fit for a terminal; see printableName.
char* printableBytes(const char* bytes, size_t length, char* out, size_t capacity);

// "<stem>.<index>" into `out` (io::PathCapacity bytes); false when it does
// not fit.
bool partPath(const SetInfo& info, int64_t index, char* out);

// The file name of the set's file `index` (file 0's when a part's path does
// not fit), fit for a terminal: how every message names a file of the set.
char* shownFileName(const SetInfo& info, int64_t index, char* out, size_t capacity);

// The length that the check measured for part `index` (1 and up): every
// part but the last is P bytes (file 0's length), the last holds the rest.
int64_t expectedPartLength(const SetInfo& info, int64_t index);

// What a file whose digest differs from its line is told, with its name
// and the checksum file's: the same words from every check.
inline constexpr char ChecksumMismatchFormat[] = "%s is damaged: its checksum does not match %s";

// What a file of the set that is a link is told (io::openSetFile refuses
// it): a link could lead to any file of the reader's.
inline constexpr char LinkInSetFormat[] = "%s is a link, not a file; a set's files are never read through links";

// How many bytes of `name` go into the name of its temporary file (see
// TemporaryNameLimit).
size_t temporaryStemLength(const char* name, size_t length);

// Removes every temporary file in `folder` that a killed rebuild of `name`
// (the file the checked set `reader` rebuilds) provably left there, and
// tells `notice` (may be null) of each, and of those it leaves (a rebuild
// may be writing them); `separator` goes between folder and name, and
// `folderHandle` is the folder held open. Nothing
// when the folder cannot be listed: this is housekeeping, not a check.
void settleLeftTemporaries(SetReader* reader, io::File folderHandle, const char* folder, const char* separator,
                           const char* name, size_t nameLength, ProblemSink notice, void* context);

// How far an executable's headers reach into its file: every table and
// section they name is taken in, and one that runs past the file's end is
// damage. The ELF and the PE reader both measure the stub this way.
struct Extent {
    int64_t fileLength;
    uint64_t end = 0;
    ReadError* error;

    // Takes [offset, offset + size) into the extent; false (with `error`
    // filled) when it runs past the end of the file.
    bool cover(uint64_t offset, uint64_t size, const char* what);
};

}  // namespace farrowdeck::reader::detail
