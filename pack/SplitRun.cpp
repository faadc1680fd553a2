#include "pack/SplitRun.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "pack/PackError.h"
#include "format/Conventions.h"
#include "format/Header.h"
#include "pack/JobRules.h"
#include "pack/SetDigests.h"
#include "pack/SetFiles.h"
#include "pack/PayloadChain.h"
#include "pack/SetLock.h"
#include "pack/Signing.h"
#include "pack/WindowsImage.h"
#include "commit/AtomicFileSet.h"
#include "platform/File.h"
#include "support/PathPieces.h"

namespace farrowdeck {
namespace {

constexpr int OperationPathLimit = 50;
// Permission bits asked for at creation; the umask takes its share.
constexpr unsigned ProgramFileMode = 0777;
constexpr unsigned DataFileMode = 0666;
const char* const CannotWrite = "Fatal error, cannot write file";

[[noreturn]] void fail(const std::string& message,
                       PackError::Cause cause = PackError::Cause::Failure, bool toldFolderState = false)
{
    throw PackError(message, cause, toldFolderState);
}

std::string withReason(const std::string& message, const std::error_code& error)
{
    return error ? message + " (" + error.message() + ")" : message;
}

// One run's open files and buffers: the set's files that the payload
// chain's bytes are sliced into. Every file of the set is written under a
// temporary name and appears under its final name only when the whole set
// is written; the destructor takes the temporaries away on any other way out.
class Run final : private SliceTarget, private SourceTap {
public:
    Run(SplitJob& job, const std::string& password, const ProgressSink& sink,
        const MessagePump& pump)
        : m_job(job), m_password(password), m_sink(sink), m_pump(pump)
    {
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    RunOutcome execute()
    {
        operation("Copying stub");
        pumpMessages();
        start();
        operation(writingOperationText(m_job.outputPath));
        const RunOutcome outcome = slicePayload(*m_chain.end, sliceGeometry(m_job), *this);
        return outcome == RunOutcome::Completed ? complete() : outcome;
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

    platform::File createSetFile(const std::string& path, unsigned mode)
    {
        std::error_code error;
        platform::File file = m_files.create(path, mode, error);
        if (!file.isOpen())
            fail(withReason("Cannot create " + path, error));
        return file;
    }

    void start()
    {
        const std::string stubPath = m_job.appFolder + stubRelativePath(m_job.stubSystem);
        claimOutput(stubPath);
        // The set's first file is a program, on either system: a Linux that
        // hands Windows programs on (Wine's or WSL's binfmt handler) runs
        // one only with the execute bits. Like every file of the set, it
        // takes the user's umask, never the stub's own bits.
        std::error_code error;
        platform::File stub = platform::File::openRegularRead(stubPath, error);
        if (!stub.isOpen())
            fail(withReason("Cannot create " + m_job.outputPath + ": cannot read " + stubPath, error));
        m_output = createSetFile(m_job.outputPath, ProgramFileMode);
        m_buffer = std::make_unique<std::uint8_t[]>(format::CopyBlockSize);
        if (m_job.writeChecksums)
            m_hashing = std::make_unique<PackHashing>(format::CopyBlockSize, false);
        const std::int64_t stubLength = copyStub(stub, stubPath);
        buildChain();

        const auto length = static_cast<std::int64_t>(m_chain.header.size());
        if (!m_output.write(m_chain.header.data(), length, error))
            fail(withReason(CannotWrite, error));
        hashWritten(m_chain.header.data(), length);
        // The set's geometry was worked out from the header that preparation
        // measured; writing a different one would misplace every file.
        if (stubLength + length != m_job.headerSize)
            fail("The stub or the password changed since the job was prepared; nothing "
                 "was written to " + m_job.outputPath);

        m_job.remaining -= m_job.headerSize;
        m_total = m_job.remaining;
    }

    // The set's names for this run: a file the set must not replace is
    // refused; so is a set already there unless the job replaces it, and
    // then a folder in a file's place.
    void claimOutput(const std::string& stubPath)
    {
        const ProtectedSetFile guarded = protectedSetFile(m_job);
        if (!guarded.path.empty())
            fail("Cannot create " + guarded.path + ": it " + guarded.reason);
        // One writer per set name, from before the look at what exists
        // until the commit has ended.
        if (!m_job.nameLocked)
            lockSetName(m_lock, m_job.outputPath);
        if (!m_job.replaceExisting) {
            const std::vector<std::string> existing = existingSetFiles(m_job);
            if (!existing.empty())
                fail("Cannot create " + existing.front() + ": the file exists already",
                     PackError::Cause::OutputExists);
            return;
        }
        // Renaming cannot put a file in a folder's place; find that out
        // before anything is replaced.
        for (const std::string& path : existingSetFiles(m_job)) {
            if (platform::pathInfo(path).isDirectory && !platform::isSymbolicLink(path))
                fail("Cannot create " + path + ": a folder of that name is in the way");
        }
        m_oldPartFileCount = storedPartFileCount(m_job.outputPath, stubPath);
    }

    // Copies the stub to the head of file 0 (a Windows one marked as the
    // set's image); returns its length, S.
    std::int64_t copyStub(platform::File& stub, const std::string& stubPath)
    {
        std::error_code error;
        std::int64_t stubLength = 0;
        for (;;) {
            const std::int64_t got = stub.read(m_buffer.get(), format::CopyBlockSize, error);
            if (got < 0)
                fail(withReason("Cannot create " + m_job.outputPath + ": cannot read " + stubPath, error));
            if (got == 0)
                return stubLength;
            if (m_job.stubSystem == StubSystem::Windows && stubLength == 0)
                markImage(static_cast<std::size_t>(got));
            if (!m_output.write(m_buffer.get(), got, error))
                fail(withReason("Cannot create " + m_job.outputPath, error));
            hashWritten(m_buffer.get(), got);
            stubLength += got;
        }
    }

    // The payload's chain, and where the packed file's digest comes from.
    void buildChain()
    {
        m_chain = buildPayloadChain(m_job, m_password, [this](const std::string& text) {
            operation(text);
            pumpMessages();
        });
        if (!m_hashing)
            return;
        switch (m_chain.fileDigest) {
        case FileDigest::FromOutput:
            break;
        case FileDigest::FromTap:
            m_hashing->feedSource(PackHashing::SourceFeed::Tapped);
            m_chain.file->setTap(this);
            break;
        case FileDigest::None:
            m_hashing->feedSource(PackHashing::SourceFeed::None);
            break;
        }
    }

    // Every byte is written (the chain's end made sure the source did not
    // grow meanwhile): close the files and put the set under its final
    // names. A cancel request seen while file 0 is read back for its digest
    // leaves nothing.
    RunOutcome complete()
    {
        // The header named as many files as the payload filled.
        if (!m_job.cryptOnly && m_part + 1 != m_job.partCount)
            fail("The payload filled " + std::to_string(m_part + 1) + " files of the set, not the " +
                 std::to_string(m_job.partCount) + " its header names");
        m_chain.file->close();
        closeOutput();
        Digest firstFile{};
        if (m_image) {
            const std::optional<Digest> digest = finishImage();
            if (!digest)
                return RunOutcome::Cancelled;
            firstFile = *digest;
        }
        if (m_hashing)
            writeChecksumFile(m_image ? &firstFile : nullptr);

        // The set being replaced goes with all of its files: the parts its
        // header names beyond the new set's last, and its checksum file
        // when the new set has none (it would call the new set damaged).
        if (m_job.replaceExisting) {
            for (std::int64_t n = std::max<std::int32_t>(m_job.partCount, 1); n <= m_oldPartFileCount; ++n)
                m_files.alsoReplace(partPathFor(m_job.outputPath, n));
            if (!m_job.writeChecksums)
                m_files.alsoReplace(checksumPathFor(m_job.outputPath));
        }
        const auto replace = m_job.replaceExisting ? platform::AtomicFileSet::Replace::Existing
                                                   : platform::AtomicFileSet::Replace::Never;
        platform::CommitFailure failure;
        if (!m_files.commit(replace, failure)) {
            const bool appeared = failure.error == std::errc::file_exists && !failure.movingAside;
            fail(commitFailureText(failure, m_job.outputPath),
                 appeared ? PackError::Cause::OutputExists : PackError::Cause::Failure,
                 failure.state != platform::CommitState::Unchanged);
        }
        return RunOutcome::Completed;
    }

    // The slicer's side: each block goes to the current set file, to file
    // 0's image and to the digests.
    std::uint8_t* blockBuffer() override
    {
        // Through the buffer in one piece, also without a password: the
        // payload lands at an offset that is no multiple of the page size,
        // and the kernel's own copy is slower than read and write then.
        // With a checksum file the block comes from the hashing's ring, and
        // stays as it is until its digests have taken it.
        if (!m_hashing)
            return m_buffer.get();
        m_block = m_hashing->nextBlock();
        return m_block.written;
    }

    void writeBlock(std::uint8_t* bytes, std::size_t count) override
    {
        std::error_code error;
        if (!m_output.write(bytes, static_cast<std::int64_t>(count), error))
            fail(withReason(CannotWrite, error));
        if (m_image && m_part == 0)
            m_image->add(bytes, count);
        if (m_hashing)
            m_hashing->submit(m_block, count);
        m_job.remaining -= static_cast<std::int64_t>(count);
    }

    void nextFile() override
    {
        closeOutput();
        if (m_hashing) {
            m_hashing->endFile();
            m_hashing->hashFiles(true);
        }
        ++m_part;
        const std::string partPath = partPathFor(m_job.outputPath, m_part);
        operation(writingOperationText(partPath));
        m_output = createSetFile(partPath, DataFileMode);
    }

    bool cancelRequested() override { return m_job.cancelRequested; }

    void progress(std::int64_t done) override
    {
        if (!m_sink.onProgress)
            return;
        // A chain whose length shows only at its end is measured by the
        // share of the packed file it has taken.
        if (m_chain.end->length() == UnknownLength)
            m_sink.onProgress(progressPercent(m_chain.file->consumed(), m_job.fileSize));
        else
            m_sink.onProgress(progressPercent(done, m_total));
        pumpMessages();
    }

    void took(const std::uint8_t* bytes, std::size_t count) override { m_hashing->addSourceBytes(bytes, count); }

    // Bytes written to the current set file from elsewhere than a block.
    void hashWritten(const std::uint8_t* bytes, std::int64_t count)
    {
        if (m_image && m_part == 0)
            m_image->add(bytes, static_cast<std::size_t>(count));
        if (m_hashing)
            m_hashing->addFileBytes(bytes, static_cast<std::size_t>(count));
    }

    // File 0 of a set for Windows as a PE image, from the stub's first
    // bytes in the buffer.
    void markImage(std::size_t count)
    {
        auto image = std::make_unique<WindowsImage>();
        if (image->markStub(m_buffer.get(), count, firstFileLength())) {
            m_image = std::move(image);
            // File 0 changes once it is whole; its digest is taken then.
            if (m_hashing)
                m_hashing->hashFiles(false);
        } else if (!m_job.signing.certificate.empty()) {
            fail("Cannot sign " + m_job.outputPath + ": the Windows stub is no PE image that can be signed");
        }
    }

    // File 0's length: the stub, the header and the first slice.
    std::int64_t firstFileLength() const
    {
        if (m_job.cryptOnly)
            return m_job.headerSize + m_job.payloadSize;
        return m_job.headerSize + format::payloadInFile(0, m_job.headerSize, m_job.payloadSize, m_job.splitSize);
    }

    // Closes the set file being written; file 0 of a set for Windows gets
    // its image checksum first.
    void closeOutput()
    {
        std::error_code error;
        if (m_image && m_part == 0)
            m_image->writeChecksum(m_output);
        if (!m_output.close(error))
            fail(withReason(CannotWrite, error));
    }

    // File 0 of a set for Windows is whole: signs it when asked to, and
    // returns its digest as it now is (only needed with a checksum file);
    // none when a cancel request stopped the reading.
    std::optional<Digest> finishImage()
    {
        const std::string path = m_files.temporaryPath(0);
        if (m_job.signing.certificate.empty())
            return m_hashing ? digestOfFirstFile(path) : Digest{};
        operation("Signing " + ShortenPath(m_job.outputPath, OperationPathLimit));
        pumpMessages();
        const std::string folder = m_files.partialFolder();
        return signFirstFile(path, m_job.outputPath, firstFileLength(), m_image->headersLength(), m_job.signing,
                             folder + separatorAfter(folder) + "signed");
    }

    // File 0's image checksum sits in its head and covers every byte, so
    // its digest can only be taken from the finished file: read back like
    // the writing, with its own operation and percent, the window's
    // messages pumped and a cancel request honoured before each block.
    std::optional<Digest> digestOfFirstFile(const std::string& path)
    {
        operation(checksummingOperationText(m_job.outputPath));
        return digestOfFile(path, m_job.outputPath, [this](std::int64_t done, std::int64_t total) {
            if (m_job.cancelRequested)
                return false;
            if (m_sink.onProgress) {
                m_sink.onProgress(progressPercent(done, total));
                pumpMessages();
            }
            // Also a cancel pressed just now: after the last block, only
            // the commit would be left to see it.
            return !m_job.cancelRequested;
        });
    }

    // The checksum file: one more file of the set, committed with the rest.
    // `firstFile` is file 0's digest when the run hashed not its bytes.
    void writeChecksumFile(const Digest* firstFile)
    {
        std::vector<std::string> names;
        std::vector<std::string> paths = setFilePaths(m_job);
        const std::string checksumPath = paths.back();
        paths.pop_back();
        for (const std::string& path : paths)
            names.push_back(fileNamePart(path));
        m_hashing->endFile();
        const std::string text =
            // Without the packed file's digest the checksum file names no
            // packed file.
            m_hashing->checksumText(names,
                                    m_chain.fileDigest == FileDigest::None
                                        ? std::string()
                                        : m_job.baseName + extensionPart(m_job.sourcePath),
                                    firstFile);
        platform::File file = createSetFile(checksumPath, DataFileMode);
        std::error_code error;
        if (!file.write(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::int64_t>(text.size()),
                        error) ||
            !file.close(error))
            fail(withReason(CannotWrite, error));
    }

    SplitJob& m_job;
    platform::SetNameLock m_lock;     // when the caller holds none; let go last
    platform::AtomicFileSet m_files;  // declared early: destroyed after the files it holds
    std::int32_t m_oldPartFileCount = -2;
    const std::string& m_password;
    const ProgressSink& m_sink;
    const MessagePump& m_pump;
    platform::File m_output;
    PayloadChain m_chain;
    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::unique_ptr<PackHashing> m_hashing;  // with a checksum file
    PackHashing::Block m_block;              // the ring's block being filled
    std::unique_ptr<WindowsImage> m_image;   // for a set for Windows
    std::int32_t m_part = 0;                 // the set file being written
    std::int64_t m_total = 0;
};

}  // namespace

std::int32_t progressPercent(std::int64_t done, std::int64_t total)
{
    if (total <= 0)
        return 100;
    const long double share = static_cast<long double>(done) / static_cast<long double>(total) * 100.0L;
    return static_cast<std::int32_t>(std::nearbyintl(share));
}

std::string writingOperationText(const std::string& path)
{
    return "Writing " + ShortenPath(path, OperationPathLimit);
}

std::string checksummingOperationText(const std::string& path)
{
    return "Checksumming " + ShortenPath(path, OperationPathLimit);
}

RunOutcome runSplitJob(SplitJob& job, const std::string& password, const ProgressSink& sink,
                       const MessagePump& pump)
{
    RunOutcome outcome = RunOutcome::Completed;
    try {
        Run run(job, password, sink, pump);
        outcome = run.execute();
    } catch (...) {
        if (sink.onFinish)
            sink.onFinish();
        throw;
    }
    if (sink.onFinish)
        sink.onFinish();
    return outcome;
}

}  // namespace farrowdeck
