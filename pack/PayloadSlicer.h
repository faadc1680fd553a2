#pragma once
// The run's one payload loop: pulls from the end of the payload chain and
// cuts what comes out into file 0 and the part files at the set's
// boundaries, in blocks of at most CopyBlockSize.

#include <cstddef>
#include <cstdint>

#include "pack/PayloadSource.h"
#include "pack/SplitJob.h"

namespace farrowdeck {

enum class RunOutcome { Completed, Cancelled };

// Where the files of a set cut the payload.
struct SliceGeometry {
    std::int64_t firstSlice = 0;  // payload bytes file 0 takes in a split set
    std::int64_t slice = 0;       // each later file's; 0: file 0 takes it all
};

SliceGeometry sliceGeometry(const SplitJob& job);

// What the slices go to: the set's files as they are written.
class SliceTarget {
public:
    // Room for the next block (CopyBlockSize bytes), good until it is
    // written.
    virtual std::uint8_t* blockBuffer() = 0;
    // Writes `count` bytes (from blockBuffer()) to the current file.
    virtual void writeBlock(std::uint8_t* bytes, std::size_t count) = 0;
    // The current file is full: the next one starts.
    virtual void nextFile() = 0;
    virtual bool cancelRequested() = 0;
    // `done` payload bytes are written.
    virtual void progress(std::int64_t done) = 0;

protected:
    ~SliceTarget() = default;
};

// Writes all `payload` gives, starting in file 0. A file is full when its
// slice is; the next one starts only once there is more to write, and
// before the cancel request is looked at. Each block but a split set's
// last is followed by a progress report. Returns Cancelled when a cancel
// request came before a block.
RunOutcome slicePayload(PayloadSource& payload, const SliceGeometry& geometry, SliceTarget& target);

}  // namespace farrowdeck
