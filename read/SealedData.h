#pragma once
// Reading an encrypted set's sealed stream: the password against the
// first chunk. Every chunk in order is the reading loop's OpenChunks stage
// (read/Stages.h). Used inside read/ only.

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

}  // namespace farrowdeck::reader::detail
