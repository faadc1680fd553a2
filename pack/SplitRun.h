#pragma once
// The run: turns a prepared SplitJob into a set on disk.

#include <cstdint>
#include <functional>
#include <string>

#include "pack/PayloadSlicer.h"
#include "pack/SplitJob.h"

namespace farrowdeck {

// Lets the window process its pending events so Cancel stays live; called
// once after "Copying stub" and after every reported block, also of file 0
// read back for its digest.
using MessagePump = std::function<void()>;

// Copies the stub to job.outputPath, writes the header and streams the source
// in blocks of CopyBlockSize, scrambled with `password` when it is not empty,
// rolling over to `<stem>.1`, `<stem>.2` ... in split mode. Reads
// job.cancelRequested before each block, also of file 0 read back for its
// digest (a set for Windows with a checksum file). Calls sink.onFinish
// exactly once on every way out, after its files are closed.
//
// The files are written in a private folder and take their final names
// together when every byte is in (commit/AtomicFileSet.h): a failure or a
// cancel leaves nothing of the new set under its names and takes its
// temporaries away, and a set it was to replace stays as it was. Raises
// PackError on a failure (toldFolderState() when a failed replacement's
// text says where the old set's files now stand). Returns Cancelled when a
// cancel request stopped it.
RunOutcome runSplitJob(SplitJob& job, const std::string& password, const ProgressSink& sink,
                       const MessagePump& pump = {});

// Whole percent of `done` out of `total`, rounded to nearest, ties to even.
std::int32_t progressPercent(std::int64_t done, std::int64_t total);

// "Writing " and the path shortened to fit the progress window's line.
std::string writingOperationText(const std::string& path);
// "Checksumming " and the path shortened the same way: file 0 of a set for
// Windows read back for the checksum file.
std::string checksummingOperationText(const std::string& path);

}  // namespace farrowdeck
