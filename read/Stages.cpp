#include "read/Stages.h"

#include <stdlib.h>
#include <string.h>

#include "format/Keystream.h"
#include "read/Messages.h"
#include "support/Wipe.h"

namespace farrowdeck::reader::detail {

Unscramble::~Unscramble()
{
    if (m_pattern) {
        wipeSecret(m_pattern, format::PayloadPatternCapacity);  // it holds the password
        free(m_pattern);
    }
}

Status Unscramble::init(const SetInfo& info, ReadError* error)
{
    m_pattern = static_cast<uint8_t*>(malloc(format::PayloadPatternCapacity));
    if (!m_pattern)
        return fail(error, Status::Io, "Cannot read the set: out of memory");
    uint8_t password[format::MaxShortString];
    const format::ShortString& stored = info.header.scrambledPassword;
    memcpy(password, stored.bytes, stored.length);
    format::scramblePassword(password, stored.length);
    m_patternLength = format::buildPayloadPattern(m_pattern, password, stored.length);
    wipeSecret(password, sizeof password);
    return Status::Ok;
}

Status Unscramble::push(Piece& piece, ReadError*)
{
    // The pattern repeats from every block's start, so a piece that starts
    // inside a block starts inside the pattern.
    constexpr int64_t Block = format::CopyBlockSize;
    uint8_t* data = piece.data;
    int64_t at = piece.at;
    for (size_t left = piece.size; left > 0;) {
        const int64_t inBlock = at % Block;
        const size_t blockLeft = static_cast<size_t>(Block - inBlock);
        const size_t count = left < blockLeft ? left : blockLeft;
        const size_t phase = static_cast<size_t>(inBlock) % m_patternLength;
        const size_t head = count < m_patternLength - phase ? count : m_patternLength - phase;
        xorcore::xorBytes(data, m_pattern + phase, head);
        format::xorPayloadBlock(data + head, count - head, m_pattern, m_patternLength);
        data += count;
        at += static_cast<int64_t>(count);
        left -= count;
    }
    return Status::Ok;
}

Status Chain::finish(Piece& piece, ReadError* error)
{
    // What a stage still held passes through the stages after it; their
    // own rest follows in turn. One piece carries it all: every stage but
    // the last hands on nothing at its end (a stage that would must be
    // the last until the loop carries more than one piece).
    piece.size = 0;
    for (int i = 0; i < count; ++i) {
        if (piece.size > 0) {
            const Status status = stages[i]->push(piece, error);
            if (status != Status::Ok)
                return status;
        }
        Piece rest = piece;
        rest.size = 0;
        const Status status = stages[i]->finish(rest, error);
        if (status != Status::Ok)
            return status;
        if (rest.size > 0)
            piece = rest;
    }
    return Status::Ok;
}

Status buildChain(SetReader* reader, Flow* flow, Chain* chain, ReadError* error)
{
    const SetInfo& info = reader->info;
    chain->count = 0;
    if (info.encrypted) {
        if (chain->openChunks.init(reader, flow, error) != Status::Ok)
            return error->status;
        chain->stages[chain->count++] = &chain->openChunks;
    } else if (info.scrambled) {
        if (chain->unscramble.init(info, error) != Status::Ok)
            return error->status;
        chain->stages[chain->count++] = &chain->unscramble;
    }
    return Status::Ok;
}

}  // namespace farrowdeck::reader::detail
