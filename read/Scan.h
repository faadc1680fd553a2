#pragma once
// Reading a set once from end to end while it is checked against its
// checksum file: the set reader's extraction and content check both go
// through here. Used inside read/ only.

#include <stddef.h>
#include <stdint.h>

#include "read/SetReader.h"

namespace farrowdeck::reader::detail {

struct ScanJob {
    io::File out = io::NoFile;     // the rebuilt bytes are written here, or nowhere
    const char* outName = "";      // for messages about writing
    const uint8_t* stream = nullptr;  // the payload keystream's pattern when scrambled
    size_t streamLength = 0;
    bool checkRebuilt = false;     // also hash the rebuilt bytes against the last line
    bool stopAtFirst = true;       // false: go on and name every damaged file
    ProgressFn progress = nullptr;
    void* progressContext = nullptr;
    ProblemSink sink = nullptr;
    void* sinkContext = nullptr;
};

// Reads every file of a checked set that has a checksum file once,
// hashes each and compares it with its line; unscrambles, hashes and
// writes the payload as the job asks. Reading, hashing and writing run on
// threads of their own where threads can be had. Returns Damaged naming
// the file whose checksum does not match; Io, Cancelled as extraction does.
Status scanSet(SetReader* reader, const ScanJob& job, ReadError* error);

}  // namespace farrowdeck::reader::detail
