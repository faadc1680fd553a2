#pragma once
// Reading a set's checksum file. Used inside read/ only.

#include "read/SetReader.h"

namespace farrowdeck::reader::detail {

// Reads `<stem>.sha256` when it exists and checks that its lines name the
// set's files and the packed file in order; fills reader->digests. No
// checksum file is Ok with info.hasChecksums false.
Status loadChecksums(SetReader* reader, ReadError* error);

// Reads file 0 whole and compares its digest with its line; for a set
// with a checksum file.
Status firstFileMatches(SetReader* reader, bool* matches, ReadError* error);

}  // namespace farrowdeck::reader::detail
