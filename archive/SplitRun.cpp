/*
 * Writes a job's source file behind a copy of a stub program and a header, scrambled when there is
 * a password, either into one output file or over that file and numbered parts. runSplitJob()
 * drives a Run: execute() calls start() to open the files, write the header and set up the
 * buffers, then cryptOnly() or split() moves the payload through copyBlock(), and finish() closes
 * the files. They all share the job's remaining count, which drives the loops and the progress.
 * Failures travel as ArchiveError exceptions.
 */
#include "archive/SplitRun.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "archive/ArchiveError.h"
#include "archive/Format.h"
#include "archive/JobRules.h"
#include "platform/File.h"
#include "support/PathPieces.h"

namespace farrowdeck {
namespace {

constexpr int OperationPathLimit = 50;
const char* const CannotWrite = "Fatal error, cannot write file";

[[noreturn]] void fail(const std::string& message)
{
    throw ArchiveError(message);
}

std::string withReason(const std::string& message, const std::error_code& error)
{
    // An error code of zero adds nothing, so a failure without a system reason leaves no empty
    // parentheses in the message.
    return error ? message + " (" + error.message() + ")" : message;
}

format::ArchiveHeader buildHeader(const SplitJob& job, const std::string& password)
{
    format::ArchiveHeader header;
    // The output file that carries this header is not counted: a partCount of 3 stores 2, for the
    // parts .1 and .2.
    header.partFileCount = job.partCount - 1;
    const std::string extension = extensionPart(job.sourcePath);
    std::string scrambled = password;
    // Scrambling works in place, so it is done on a copy; start() still needs the plain password
    // for the keystream.
    format::scramblePassword(reinterpret_cast<std::uint8_t*>(scrambled.data()), scrambled.size());
    if (!format::setShortString(header.extension, extension.data(), extension.size()))
        fail("The file name's extension is longer than 255 bytes");
    if (!format::setShortString(header.scrambledPassword, scrambled.data(), scrambled.size()))
        fail("The password is longer than 255 characters");
    if (!format::setShortString(header.baseName, job.baseName.data(), job.baseName.size()))
        fail("The file name is longer than 255 bytes");
    return header;
}

// One run's open files and buffers; the destructor releases whatever is
// still held when a failure unwinds.
class Run {
public:
    // Keeps references only, so all four arguments must outlive the Run, and the caller sees the
    // job's remaining count change.
    Run(SplitJob& job, const std::string& password, const ProgressSink& sink,
        const MessagePump& pump)
        : m_job(job), m_password(password), m_sink(sink), m_pump(pump)
    {
    }

    RunOutcome execute()
    {
        operation("Copying stub");
        pumpMessages();
        // Must come before either copy loop: it opens both files, allocates the buffer and takes
        // the header off the remaining count.
        start();
        return m_job.cryptOnly ? cryptOnly() : split();
    }

    // Closes the output and the source; a failure to close the output means
    // its last bytes may not have reached the disk.
    void finish()
    {
        std::error_code error;
        const bool closed = m_output.close(error);
        m_source.close(error);
        if (!closed)
            fail(withReason(CannotWrite, error));
    }

private:
    void operation(const std::string& text) const
    {
        if (m_sink.onOperation)
            m_sink.onOperation(text);
    }

    void pumpMessages() const
    {
        if (m_pump)
            m_pump();
    }

    void start()
    {
        // The two pieces are joined without a separator, so one of them has to supply it.
        const std::string stubPath = m_job.appFolder + stubRelativePath(m_job.stubSystem);
        std::error_code error;
        // Never write over the file being packed: it would be gone before
        // it is read.
        const std::string clash = setFileThatIsSource(m_job);
        if (!clash.empty())
            fail("Cannot create " + clash + ": it is the source file itself");
        if (!platform::copyFileKeepingMode(stubPath, m_job.outputPath, error))
            fail(withReason("Cannot create " + m_job.outputPath, error));
        m_output = platform::File::openWrite(m_job.outputPath, error);
        if (!m_output.isOpen())
            fail(withReason("Cannot create " + m_job.outputPath, error));
        m_source = platform::File::openRegularRead(m_job.sourcePath, error);
        if (!m_source.isOpen())
            fail(withReason("Cannot read " + m_job.sourcePath, error));
        // The output already holds the stub, and the header and payload belong behind it.
        if (!m_output.seekToEnd(error))
            fail(withReason(CannotWrite, error));
        // Taken before the header is written, so this is the stub's length alone; a negative
        // result is refused below along with a mismatch.
        const std::int64_t stubLength = m_output.size(error);

        const format::ArchiveHeader header = buildHeader(m_job, m_password);
        std::uint8_t bytes[format::MaxHeaderLength];
        const std::size_t length = format::writeHeader(header, bytes, sizeof bytes);
        if (!m_output.write(bytes, static_cast<std::int64_t>(length), error))
            fail(withReason(CannotWrite, error));
        // The set's geometry was worked out from the header that preparation
        // measured; writing a different one would misplace every file.
        if (stubLength < 0 || stubLength + static_cast<std::int64_t>(length) != m_job.headerSize)
            fail("The stub or the password changed since the job was prepared; nothing "
                 "usable was written to " + m_job.outputPath);

        // The count arrives including stub and header: with a headerSize of 200 and a 1000-byte
        // source it drops from 1200 to 1000, which becomes the total for progress.
        m_job.remaining -= m_job.headerSize;
        m_total = m_job.remaining;
        m_buffer = std::make_unique<std::uint8_t[]>(format::CopyBlockSize);
        // Without a password m_keystream stays null, which is how copyBlock() knows to write the
        // bytes unchanged.
        if (!m_password.empty()) {
            m_keystream = std::make_unique<std::uint8_t[]>(format::PayloadPatternCapacity);
            m_keystreamLength = format::buildPayloadPattern(
                m_keystream.get(), reinterpret_cast<const std::uint8_t*>(m_password.data()),
                m_password.size());
        }
    }

    // Reads, scrambles and writes one block of at most `budget` bytes;
    // returns its length.
    std::int64_t copyBlock(std::int64_t budget)
    {
        const std::int64_t block = std::min<std::int64_t>(budget, format::CopyBlockSize);
        std::error_code error;
        // Through the buffer in one piece, also without a password: the
        // payload lands at an offset that is no multiple of the page size,
        // and the kernel's own copy is slower than read and write then.
        const std::int64_t moved = m_source.read(m_buffer.get(), block, error);
        if (moved == block) {
            // No offset is passed, so the pattern starts over with each block. Where blocks end
            // therefore affects the scrambled bytes, including the shorter block at the end of a
            // part.
            if (m_keystream)
                format::xorPayloadBlock(m_buffer.get(), static_cast<std::size_t>(block), m_keystream.get(),
                                        m_keystreamLength);
            if (!m_output.write(m_buffer.get(), block, error))
                fail(withReason(CannotWrite, error));
        }
        if (moved < 0)
            fail(withReason("Cannot read " + m_job.sourcePath, error));
        if (moved != block)
            fail("Cannot read " + m_job.sourcePath +
                 ": the file is shorter than when it was measured (was it changed while being packed?)");
        // Lowered only after the whole block was written, so progress does not count bytes that
        // failed.
        m_job.remaining -= block;
        return block;
    }

    void reportProgress()
    {
        if (!m_sink.onProgress)
            return;
        m_sink.onProgress(progressPercent(m_total - m_job.remaining, m_total));
        pumpMessages();
    }

    RunOutcome cryptOnly()
    {
        operation(writingOperationText(m_job.outputPath));
        while (m_job.remaining > 0) {
            // Checked before each block, so a block already begun is completed. Cancelling is a
            // normal return, and finish() still closes what was written.
            if (m_job.cancelRequested)
                return RunOutcome::Cancelled;
            copyBlock(m_job.remaining);
            reportProgress();
        }
        return RunOutcome::Completed;
    }

    RunOutcome split()
    {
        // Stub and header use up part of the first file's share. With splitSize 500, headerSize
        // 200 and 1000 payload bytes, the files take 300, 500 and 200 bytes of payload.
        std::int64_t budget = m_job.splitSize - m_job.headerSize;
        const std::string stem = stemPart(m_job.outputPath);
        operation(writingOperationText(m_job.outputPath));
        budget = std::min(budget, m_job.remaining);
        int part = 0;
        while (m_job.remaining > 0) {
            while (budget > 0) {
                if (m_job.cancelRequested)
                    return RunOutcome::Cancelled;
                const std::int64_t block = copyBlock(budget);
                // Leaves at once when the payload ends exactly on a part's boundary; going on
                // would create an empty further part.
                if (m_job.remaining == 0)
                    return RunOutcome::Completed;
                reportProgress();
                budget -= block;
            }
            std::error_code error;
            // Closed explicitly before m_output is reused, because a write error may only show up
            // at closing.
            if (!m_output.close(error))
                fail(withReason(CannotWrite, error));
            ++part;
            const std::string partPath = stem + "." + std::to_string(part);
            m_output = platform::File::create(partPath, error);
            operation(writingOperationText(partPath));
            if (!m_output.isOpen())
                fail(withReason("Cannot create " + partPath, error));
            // Later parts carry no stub or header, so the full splitSize is available to the
            // payload.
            budget = std::min(m_job.remaining, m_job.splitSize);
        }
        // Reached only when there was no payload to begin with; the output then holds just stub
        // and header.
        return RunOutcome::Completed;
    }

    SplitJob& m_job;
    const std::string& m_password;
    const ProgressSink& m_sink;
    const MessagePump& m_pump;
    platform::File m_output;
    platform::File m_source;
    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::unique_ptr<std::uint8_t[]> m_keystream;  // one block's keystream, as a short pattern
    std::size_t m_keystreamLength = 0;
    // Payload bytes at the start, fixed once start() has run; progress is this minus what remains.
    std::int64_t m_total = 0;
};

}  // namespace

std::int32_t progressPercent(std::int64_t done, std::int64_t total)
{
    // An empty payload counts as done, which also avoids dividing by zero.
    if (total <= 0)
        return 100;
    const long double share = static_cast<long double>(done) / static_cast<long double>(total) * 100.0L;
    // Rounds by the current floating-point mode, by default halves to even: 1 of 8 is 12.5 and
    // gives 12, while 3 of 8 is 37.5 and gives 38.
    return static_cast<std::int32_t>(std::nearbyintl(share));
}

std::string writingOperationText(const std::string& path)
{
    return "Writing " + ShortenPath(path, OperationPathLimit);
}

RunOutcome runSplitJob(SplitJob& job, const std::string& password, const ProgressSink& sink,
                       const MessagePump& pump)
{
    RunOutcome outcome = RunOutcome::Completed;
    try {
        // Lives inside the try block, so its files are released before onFinish is called, after
        // success and failure alike.
        Run run(job, password, sink, pump);
        outcome = run.execute();
        run.finish();
    } catch (...) {
        if (sink.onFinish)
            sink.onFinish();
        throw;
    }
    // Outside the try block, so an exception from onFinish itself does not lead to a second call.
    if (sink.onFinish)
        sink.onFinish();
    return outcome;
}

}  // namespace farrowdeck
