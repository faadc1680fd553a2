#pragma once
// Reading a set's checksum file. Used inside read/ only.

#include "format/PeImage.h"
#include "read/SetReader.h"

namespace farrowdeck::reader::detail {

// Reads `<stem>.sha256` when it exists and checks that its lines name the
// set's files and the packed file in order; fills reader->digests. No
// checksum file is Ok with info.hasChecksums false.
Status loadChecksums(SetReader* reader, ReadError* error);

// Reads file 0 whole and compares its digest with its line, or that of
// its bytes from before a signature was appended (see checkFirstFile);
// for a set with a checksum file.
Status firstFileMatches(SetReader* reader, bool* matches, ReadError* error);

// A signature appended to file 0 after packing changed two fields of its
// PE headers besides adding the table behind the data: the CheckSum and
// the certificate table's entry, which were zeros before (the stub is
// not signed itself). Whether file 0 is such a file, whose bytes from
// before the signing can be put back.
bool firstFileRestorable(const SetInfo& info);
// Adds the bytes of file 0 at `offset` (any split, in order; what lies
// past P is left out) to `checksum` as the packer summed them: both
// fields as zeros. Its finish() is then the CheckSum the packer wrote.
void addUnsignedBytes(format::pe::ImageChecksum* checksum, const SetInfo& info, const uint8_t* bytes, size_t size,
                      int64_t offset);
// Hashes file 0's first P bytes with both fields put back, the CheckSum
// as `checksum`, and compares the digest with file 0's line.
Status restoredFirstFileMatches(SetReader* reader, uint32_t checksum, bool* matches, ReadError* error);

}  // namespace farrowdeck::reader::detail
