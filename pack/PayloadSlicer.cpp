#include "pack/PayloadSlicer.h"

#include <algorithm>
#include <limits>

#include "format/Header.h"
#include "pack/PackError.h"

namespace farrowdeck {

SliceGeometry sliceGeometry(const SplitJob& job)
{
    if (job.cryptOnly)
        return {};
    return {job.splitSize - job.headerSize, job.splitSize};
}

RunOutcome slicePayload(PayloadSource& payload, const SliceGeometry& geometry, SliceTarget& target)
{
    const bool split = geometry.slice > 0;
    std::int64_t room = split ? geometry.firstSlice : std::numeric_limits<std::int64_t>::max();
    std::int64_t done = 0;
    while (payload.more()) {
        if (room == 0) {
            target.nextFile();
            room = geometry.slice;
        }
        if (target.cancelRequested())
            return RunOutcome::Cancelled;
        // The block is written in one piece however the chain hands it over:
        // a short pull is no end of the file being written.
        std::uint8_t* const block = target.blockBuffer();
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(room, format::CopyBlockSize));
        std::size_t filled = 0;
        while (filled < want) {
            const std::size_t got = payload.pull(block + filled, want - filled);
            if (got == 0)
                break;
            filled += got;
        }
        if (filled == 0)
            throw PackError("The payload ended before its last stage said it would");
        target.writeBlock(block, filled);
        room -= static_cast<std::int64_t>(filled);
        done += static_cast<std::int64_t>(filled);
        // A split set's final block ends the run without a report.
        if (split && !payload.more())
            break;
        target.progress(done);
    }
    return RunOutcome::Completed;
}

}  // namespace farrowdeck
