#pragma once
// The one reading loop: every file of a set read once, in order (file 0
// behind its header, then the parts), each hashed against its line of the
// checksum file when asked, the payload pushed through the inverse chain
// (read/Stages.h), the rebuilt bytes hashed against the packed file's line
// when asked and handed to one sink: an open file (the temporary file, or
// standard output) or nothing. Extraction and the content check both go
// through here. Used inside read/ only.

#include <stddef.h>
#include <stdint.h>

#include "read/SetReader.h"

namespace farrowdeck::reader::detail {

struct ScanJob {
    io::File out = io::NoFile;     // the sink: the rebuilt bytes go here, or nowhere
    const char* outName = "";      // for messages about writing
    bool rebuild = false;          // push the payload through the chain (else it is only hashed as stored)
    bool checkFiles = false;       // hash every file of the set against its line
    bool checkRebuilt = false;     // hash the rebuilt bytes against the last line
    bool stopAtFirst = true;       // false: go on and name every damaged file
    ProgressFn progress = nullptr;
    void* progressContext = nullptr;
    ProblemSink sink = nullptr;
    void* sinkContext = nullptr;
};

// Runs `job` over a checked set. Reading, the stages and writing run on
// threads of their own where threads can be had and there is work to
// share. Returns Damaged naming the file whose checksum does not match or
// whose data does not authenticate; Io, Cancelled as extraction does. A
// failure to read is reported once the bytes read before it went through:
// damage found in them is named first.
Status scanSet(SetReader* reader, const ScanJob& job, ReadError* error);

// Opens part `index` (1 or more) of a checked set for reading into `*fd`,
// its length in `*length`: Damaged when it is missing, a link, or no
// longer has the length the check measured (every part but the last is P
// bytes, the last holds the rest); Io when it cannot be read.
Status openPart(const SetInfo& info, int64_t index, io::File* fd, int64_t* length, ReadError* error);

}  // namespace farrowdeck::reader::detail
