#pragma once
// Reading an encrypted set's sealed stream: the password against the
// first chunk, and every chunk in order into a file (or nowhere, to
// authenticate them). Used inside read/ only.

#include "read/SetReader.h"

namespace farrowdeck::reader::detail {

// checkPassword for an encrypted set (see there).
Status unlockSealed(SetReader* reader, const uint8_t* password, size_t length, ReadError* error);

// The first bytes of an unlocked set's file, as many as its first chunk
// holds up to `capacity`, into `out`; their count in `*count`. False when
// the chunk cannot be read or opened.
bool sealedStart(SetReader* reader, uint8_t* out, size_t capacity, size_t* count);

// Waits for a key derivation started by deriveKeyAhead and forgets it.
void dropKeyAhead(SetReader* reader);

// Opens every chunk of an unlocked set in order and writes the file's bytes
// to `out` (nothing when io::NoFile). A chunk whose tag fails is Damaged,
// naming the file it starts in; nothing of it reaches `out`.
Status streamSealed(SetReader* reader, io::File out, const char* outName, ProgressFn progress, void* progressContext,
                    ReadError* error);

}  // namespace farrowdeck::reader::detail
