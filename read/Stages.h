#pragma once
// The stages that turn a set's payload back into the packed file's bytes,
// and the chain they form. The reading loop (read/Scan.cpp) pushes every
// payload byte through the chain in order and hands what comes out to its
// sink. Used inside read/ only; built into the stubs: no exceptions, no
// `new`, memory from malloc.
//
// A new stage is one class here and one line in buildChain.

#include <stddef.h>
#include <stdint.h>

#include "read/SetReader.h"
#include "support/Crypto.h"

namespace farrowdeck::reader::detail {

// Bytes on their way through the chain. Into the first stage: payload
// bytes of set file `file`, `at` bytes into that file's payload. Out of a
// stage: what it rebuilt, which may lie in memory of its own and be
// shorter or longer than what went in (or empty, while it gathers more).
struct Piece {
    uint8_t* data = nullptr;
    size_t size = 0;
    int64_t file = 0;
    int64_t at = 0;
    // The loop's buffer that carries the piece to the sink (see Flow).
    int64_t sequence = 0;
};

// What a stage may ask of the loop that runs it.
class Flow {
public:
    // Waits until the sink has taken the buffer `sequence` and everything
    // before it; false once the loop has stopped.
    // (No pure virtual functions: the stubs have no C++ runtime to call
    // when one is reached.)
    virtual bool waitWritten(int64_t sequence)
    {
        (void)sequence;
        return true;
    }

protected:
    ~Flow() = default;
};

class Stage {
public:
    // Takes the next bytes of the stream in order and leaves in `piece`
    // what they rebuild, so far.
    virtual Status push(Piece& piece, ReadError* error)
    {
        (void)piece;
        (void)error;
        return Status::Ok;
    }
    // The stream has ended: leaves in `piece` (empty on the way in) what
    // the stage still held, and refuses a stream that ended wrongly.
    virtual Status finish(Piece& piece, ReadError* error)
    {
        (void)piece;
        (void)error;
        return Status::Ok;
    }
    // Whether every byte comes out where it went in: the loop may then hash
    // a stored byte and the byte it became side by side.
    virtual bool inPlace() const { return false; }

protected:
    ~Stage() = default;
};

// A classic set's payload, unscrambled with the stored password's
// keystream, which starts again at every CopyBlockSize within each file.
class Unscramble final : public Stage {
public:
    ~Unscramble();
    Status init(const SetInfo& info, ReadError* error);
    Status push(Piece& piece, ReadError* error) override;
    bool inPlace() const override { return true; }

private:
    uint8_t* m_pattern = nullptr;
    size_t m_patternLength = 0;
};

// Opens a batch of an encrypted set's chunks on two threads: a helper
// starts on the batch as soon as it is posted, the caller joins in, and
// each takes the next chunk not yet taken until none is left. The chunks
// are independent, and opening them is most of a rebuild's work. Without
// a helper thread the caller opens them all.
class BatchOpener {
public:
    BatchOpener() = default;
    ~BatchOpener();
    BatchOpener(const BatchOpener&) = delete;
    BatchOpener& operator=(const BatchOpener&) = delete;

    // `whole`: a chunk's ciphertext length; `lastLength`: the stream's last
    // chunk's, which may be shorter.
    void start(const SetReader* reader, const uint8_t* header, int64_t chunks, size_t whole, size_t lastLength);
    // Starts on chunks index .. index + count - 1 of the stream, stored one
    // after another (each but the stream's last `whole` bytes) from `data`,
    // in place. finish() must follow before the next post.
    void post(uint8_t* data, int64_t index, int64_t count);
    // Opens what is left of the posted batch and waits for the helper: the
    // batch's memory must not be reused under it. The position in the
    // batch of the first chunk that fails to open, or the batch's count
    // when all open.
    int64_t finish();

private:
    void openTaken();
    static void* helperMain(void* self);
    void help();
    void bump();

    const SetReader* m_reader = nullptr;
    const uint8_t* m_header = nullptr;
    int64_t m_chunks = 0;
    size_t m_whole = 0;
    size_t m_lastLength = 0;
    io::Thread m_thread = 0;
    bool m_started = false;
    // Every change bumps the epoch and wakes the other side.
    io::Changes m_changes;
    bool m_quit = false;
    // The batch, set before m_posted is bumped.
    uint8_t* m_data = nullptr;
    int64_t m_index = 0;
    int64_t m_count = 0;
    int64_t m_next = 0;    // the next chunk to take; atomic
    int64_t m_failed = 0;  // the first that failed so far, or m_count; atomic
    uint32_t m_posted = 0;
    uint32_t m_done = 0;   // the helper's last finished batch
};

// An unlocked encrypted set's sealed stream, opened chunk by chunk: the
// ciphertext is gathered into batches of whole chunks, each batch opened
// on two threads (BatchOpener) and its plaintext handed on at once. Two
// batches take turns, so one is gathered while the other is written. A
// chunk whose tag fails is Damaged, naming the file it lies in; nothing of
// it is handed on.
class OpenChunks final : public Stage {
public:
    ~OpenChunks();
    Status init(SetReader* reader, Flow* flow, ReadError* error);
    Status push(Piece& piece, ReadError* error) override;
    Status finish(Piece& piece, ReadError* error) override;

private:
    int64_t batchCount(int64_t index) const;
    size_t batchCipher(int64_t index) const;
    Status openBatch(Piece& piece, ReadError* error);
    Status damagedChunk(int64_t index, ReadError* error);

    SetReader* m_reader = nullptr;
    Flow* m_flow = nullptr;
    uint8_t m_header[format::sealed::HeaderLength] = {};
    int64_t m_chunks = 0;
    size_t m_whole = 0;
    size_t m_batch = 0;  // chunks per batch
    uint8_t* m_memory = nullptr;
    size_t m_memorySize = 0;
    uint8_t* m_buffers[2] = {};
    // The loop's buffer that carried each batch's plaintext away, or -1.
    int64_t m_carriedBy[2] = {-1, -1};
    int m_current = 0;
    size_t m_filled = 0;    // ciphertext gathered in the current batch
    int64_t m_index = 0;    // the current batch's first chunk
    int64_t m_written = 0;  // plaintext handed on
    BatchOpener m_opener;
};

// What the loop asks of the chain.
struct Chain {
    Stage* stages[4] = {};
    int count = 0;
    // The stages a set may need, each used at most once.
    Unscramble unscramble;
    OpenChunks openChunks;

    bool inPlace() const
    {
        for (int i = 0; i < count; ++i)
            if (!stages[i]->inPlace())
                return false;
        return true;
    }
    Status push(Piece& piece, ReadError* error)
    {
        for (int i = 0; i < count; ++i) {
            const Status status = stages[i]->push(piece, error);
            if (status != Status::Ok)
                return status;
        }
        return Status::Ok;
    }
    // Every stage's rest, through the stages after it.
    Status finish(Piece& piece, ReadError* error);
};

// The chain that rebuilds `reader`'s file from its payload: the one place
// that asks which kind of set it is.
Status buildChain(SetReader* reader, Flow* flow, Chain* chain, ReadError* error);

}  // namespace farrowdeck::reader::detail
