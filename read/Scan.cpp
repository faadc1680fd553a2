#include "read/Scan.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "read/Checksums.h"
#include "read/Messages.h"
#include "read/Stages.h"
#include "support/Digest.h"
#include "format/Keystream.h"
#include "support/Wipe.h"

// The one pass over a set that every rebuild and every content check
// makes. Built into the stubs too: C headers only, and the system (threads
// included) through platform/SetIo.h.
//
// The work is a pipeline of stages over a ring of buffers: the calling
// thread reads; a second hashes the set file's bytes, pushes the payload
// through the inverse chain and hashes the rebuilt bytes (where the chain
// keeps every byte in its place the two streams run in step, and the SHA
// extensions hash two streams together much faster than one after the
// other); a third hands the rebuilt bytes to the sink. Each stage takes
// the buffers in order, so every digest and the sink see their bytes in
// order, while the stages work on different buffers at once. Without
// threads the calling thread runs every stage in turn. With nothing to
// hash and nothing to rebuild (an unscrambled set without its checksum
// file) there is nothing to share: the calling thread copies, in the
// kernel where the system can, as cat does.
//
// A scan that only checks the set's files (nothing rebuilt, nothing
// written) hashes two files at a time on two threads: the files are read
// in pairs, a buffer of the one and a buffer of the other in turn, and each
// hashing stage takes the buffers of its own file of the pair. The second
// stage also names the files the first found damaged, so every damaged
// file is named in the order of its last buffer, which the reading keeps
// in the files' order.
//
// The threads meet through one word that every change bumps (a futex on
// Linux): a mutex and condition variables cost the stub several KB, which
// it does not have.

namespace farrowdeck::reader::detail {
namespace {

enum Step { Read, Hash, HashSecond, Write, StepLimit };

// Whole keystream blocks, so a payload buffer always starts a block.
constexpr size_t BufferSize = 2 * static_cast<size_t>(format::CopyBlockSize);
constexpr int BufferCount = 6;
// A scrambled buffer is unscrambled piece by piece, each piece's stored
// bytes kept in a copy of this size while both are hashed: small enough to
// stay in the cache, and a whole number of keystream patterns.
constexpr size_t ScratchSize = 4 * format::PayloadPatternCapacity;
// Payload that nobody looks at is copied in the kernel this much per call:
// fewer calls help, while progress still moves often enough.
constexpr size_t KernelRunSize = 16 * static_cast<size_t>(format::CopyBlockSize);
constexpr int64_t PageSize = 4096;

// Every change of the pipeline's state is announced through it.
using io::Changes;

struct Buffer {
    uint8_t* data = nullptr;
    size_t size = 0;
    int64_t file = 0;       // the set file these bytes come from
    int64_t offset = 0;     // where in it they lie
    bool payload = false;   // payload bytes (else file 0's stub and header)
    bool endsFile = false;  // the file's last bytes
    int64_t at = 0;         // of payload bytes: where in the file's payload
    bool end = false;       // nothing follows: the stages finish
    // What the sink takes: the rebuilt bytes, in `data` or a stage's own
    // memory.
    const uint8_t* out = nullptr;
    size_t outSize = 0;
    int lane = 0;           // which hashing stage hashes it (0 or 1)
    bool mismatch = false;  // lane 0 found its file damaged; lane 1 names it
    int64_t sequence = -1;  // published with `done`
    int done = 0;           // stages finished on this buffer; atomic
};

class Scan final : public Flow {
public:
    Scan(SetReader* reader, const ScanJob& job, ReadError* error) : m_reader(reader), m_job(job), m_error(error)
    {
        m_stages[m_stageCount++] = Read;
        const bool looks = job.checkFiles || job.checkRebuilt || job.rebuild;
        m_looks = looks;
        if (looks)
            m_stages[m_stageCount++] = Hash;
        // Only the set's files hashed: two at a time.
        if (job.checkFiles && job.out == io::NoFile && !job.checkRebuilt && !job.rebuild &&
            reader->info.fileCount > 1) {
            m_stages[m_stageCount++] = HashSecond;
            m_lanes = 2;
        }
        if (job.out != io::NoFile)
            m_stages[m_stageCount++] = Write;
        // Bytes that nobody looks at go straight from the set to the sink.
        if (!looks) {
            m_inline = true;
            m_kernelCopy = job.out != io::NoFile;
        }
    }

    ~Scan()
    {
        for (Buffer& buffer : m_buffers)
            free(buffer.data);
        free(m_scratch);
        digest::Hasher* const hashers[] = {m_fileHasher, m_secondFileHasher, m_rebuiltHasher};
        for (digest::Hasher* hasher : hashers) {
            if (hasher)
                digest::destroyHasher(hasher);
        }
    }

    Status run()
    {
        m_fileHasher = digest::createHasher();
        m_rebuiltHasher = digest::createHasher();
        m_secondFileHasher = digest::createHasher();
        bool allocated = m_fileHasher && m_rebuiltHasher && m_secondFileHasher;
        if (m_job.rebuild && buildChain(m_reader, this, &m_chain, m_error) != Status::Ok)
            return m_error->status;
        if (m_job.checkFiles && m_chain.count > 0 && m_chain.inPlace()) {
            m_scratch = static_cast<uint8_t*>(malloc(ScratchSize));
            allocated = allocated && m_scratch;
        }
        for (Buffer& buffer : m_buffers) {
            buffer.data = static_cast<uint8_t*>(malloc(BufferSize));
            buffer.done = m_stageCount;  // free
            allocated = allocated && buffer.data;
        }
        if (!allocated)
            return fail(m_error, Status::Io, "Cannot read the set: out of memory");
        if (!m_inline)
            startThreads();
        readSet();
        post(nullptr);  // the end marker, also after a failure
        for (int i = 0; i < m_threadCount; ++i)
            io::joinThread(m_threads[i]);
        // The threads have ended: no more writers. A failure to read counts
        // only when nothing before it failed.
        if (m_readFailed && claimError())
            *m_error = m_readError;
        if (m_failed)
            return m_error->status;
        return Status::Ok;
    }

    bool waitWritten(int64_t sequence) override
    {
        // Without a sink nothing takes the bytes: nobody to wait for (a
        // content check that opens an encrypted set's chunks).
        if (runsInline() || m_job.out == io::NoFile)
            return !stopped();
        for (;;) {
            const uint32_t epoch = m_changes.epoch();
            if (stopped())
                return false;
            if (__atomic_load_n(&m_written, __ATOMIC_ACQUIRE) > sequence)
                return true;
            m_changes.wait(epoch);
        }
    }

private:
    struct Worker {
        Scan* scan;
        int stage;  // index into m_stages
    };

    static void* workerMain(void* argument)
    {
        auto* worker = static_cast<Worker*>(argument);
        worker->scan->work(worker->stage);
        return nullptr;
    }

    void startThreads()
    {
        // Signals stay with the calling thread, which handles them.
        for (int stage = 1; stage < m_stageCount; ++stage) {
            m_workers[stage] = Worker{this, stage};
            if (!io::startThread(workerMain, &m_workers[stage], 256 * 1024, &m_threads[m_threadCount]))
                break;
            ++m_threadCount;
        }
        // Without all threads the calling thread does all the work itself;
        // those that started find no work and end.
        if (m_threadCount != m_stageCount - 1) {
            __atomic_store_n(&m_inline, true, __ATOMIC_RELEASE);
            m_changes.notify();
        }
    }

    bool stopped() const { return __atomic_load_n(&m_stop, __ATOMIC_ACQUIRE); }
    bool runsInline() const { return __atomic_load_n(&m_inline, __ATOMIC_ACQUIRE); }
    static int doneOf(const Buffer& buffer) { return __atomic_load_n(&buffer.done, __ATOMIC_ACQUIRE); }

    void publish(Buffer& buffer, int done)
    {
        __atomic_store_n(&buffer.done, done, __ATOMIC_RELEASE);
        m_changes.notify();
    }

    // A worker: takes buffers in order when the stage before is done.
    void work(int stage)
    {
        for (int64_t sequence = 0;; ++sequence) {
            Buffer& buffer = m_buffers[sequence % BufferCount];
            for (;;) {
                const uint32_t epoch = m_changes.epoch();
                if (stopped() || runsInline())
                    return;
                // `sequence` is read only once `done` says the buffer is ours.
                if (doneOf(buffer) == stage && buffer.sequence == sequence)
                    break;
                m_changes.wait(epoch);
            }
            const bool end = buffer.end;
            runStage(m_stages[stage], buffer);
            publish(buffer, stage + 1);
            if (end)
                return;
        }
    }

    // Hands the next buffer to the stages (null: the end marker). Waits for
    // a free one first; false once the scan has stopped.
    bool post(const Buffer* filled)
    {
        Buffer& buffer = m_buffers[m_posted % BufferCount];
        if (&buffer != filled) {
            if (!waitFree(&buffer))
                return false;
            buffer.end = true;
            buffer.size = 0;
            buffer.out = nullptr;
            buffer.outSize = 0;
        }
        if (runsInline()) {
            buffer.sequence = m_posted++;
            for (int stage = 1; stage < m_stageCount && !stopped(); ++stage)
                runStage(m_stages[stage], buffer);
            return !stopped();
        }
        buffer.sequence = m_posted++;
        publish(buffer, 1);
        return !stopped();
    }

    // Waits until the next buffer in the ring is free; false once the scan
    // has stopped.
    bool nextFree(Buffer** out)
    {
        Buffer& buffer = m_buffers[m_posted % BufferCount];
        *out = &buffer;
        return waitFree(&buffer);
    }

    bool waitFree(Buffer* buffer)
    {
        if (runsInline())
            return !stopped();
        for (;;) {
            const uint32_t epoch = m_changes.epoch();
            if (stopped())
                return false;
            if (doneOf(*buffer) == m_stageCount)
                return true;
            m_changes.wait(epoch);
        }
    }

    // The first failure of any stage claims m_error; the rest are dropped.
    bool claimError() { return !__atomic_exchange_n(&m_failed, true, __ATOMIC_ACQ_REL); }

    // Records the first failure and stops every stage.
    void stop(Status status, const char* format, ...) __attribute__((format(printf, 3, 4)))
    {
        if (claimError()) {
            m_error->status = status;
            va_list args;
            va_start(args, format);
            vsnprintf(m_error->message, sizeof m_error->message, format, args);
            va_end(args);
        }
        __atomic_store_n(&m_stop, true, __ATOMIC_RELEASE);
        m_changes.notify();
    }

    void runStage(Step stage, Buffer& buffer)
    {
        switch (stage) {
        case Hash:
            hash(buffer, 0);
            break;
        case HashSecond:
            hash(buffer, 1);
            break;
        case Write:
            writeOut(buffer);
            break;
        case Read:
        case StepLimit:
            break;
        }
    }

    // A digest that does not match names its file; a check goes on to name
    // every such file, an extraction stops at the first.
    void damaged(const char* shown)
    {
        char checksums[4 * io::NameMax + 1];
        const char* listName = fileNameOf(m_reader->info.checksumPath);
        printableBytes(listName, strlen(listName), checksums, sizeof checksums);
        char line[MessageCapacity];
        snprintf(line, sizeof line, ChecksumMismatchFormat, shown, checksums);
        if (m_job.stopAtFirst) {
            stop(Status::Damaged, "%s", line);
            return;
        }
        if (m_damagedFiles++ == 0 && claimError()) {
            m_error->status = Status::Damaged;
            memcpy(m_error->message, line, sizeof line);
        }
        if (m_job.sink)
            m_job.sink(m_job.sinkContext, line);
    }

    // Hashes payload bytes as the set file's (with checkFiles) and pushes
    // them through the chain; leaves the rebuilt bytes in `piece` and
    // hashes them (with checkRebuilt). Where the chain keeps every byte in
    // its place, the stored bytes of each piece are kept in a copy that
    // stays in the cache while the two are hashed together.
    bool rebuildPiece(digest::Hasher* fileHasher, Piece& piece)
    {
        const bool files = m_job.checkFiles;
        const bool rebuilt = m_job.checkRebuilt;
        Status status = Status::Ok;
        ReadError error;
        if (m_chain.count == 0) {
            if (files && rebuilt)
                digest::addBytesPair(fileHasher, piece.data, piece.size, m_rebuiltHasher, piece.data, piece.size);
            else if (files || rebuilt)
                digest::addBytes(files ? fileHasher : m_rebuiltHasher, piece.data, piece.size);
            return true;
        }
        if (files && m_scratch) {
            for (size_t at = 0; at < piece.size && status == Status::Ok; at += ScratchSize) {
                Piece part = piece;
                part.data = piece.data + at;
                part.size = piece.size - at < ScratchSize ? piece.size - at : ScratchSize;
                part.at = piece.at + static_cast<int64_t>(at);
                memcpy(m_scratch, part.data, part.size);
                status = m_chain.push(part, &error);
                if (rebuilt)
                    digest::addBytesPair(fileHasher, m_scratch, part.size, m_rebuiltHasher, part.data, part.size);
                else
                    digest::addBytes(fileHasher, m_scratch, part.size);
            }
        } else {
            if (files)
                digest::addBytes(fileHasher, piece.data, piece.size);
            status = m_chain.push(piece, &error);
            if (status == Status::Ok && rebuilt)
                digest::addBytes(m_rebuiltHasher, piece.data, piece.size);
        }
        if (status != Status::Ok) {
            stop(error.status, "%s", error.message);
            return false;
        }
        return true;
    }

    // The end of the stream: what the chain still holds goes to the sink,
    // and the rebuilt file is held against its line.
    void finishStream(Buffer& buffer)
    {
        // A stream cut short by a failure has no end to check.
        if (stopped() || m_reading)
            return;
        if (m_chain.count > 0) {
            Piece rest;
            rest.sequence = buffer.sequence;
            ReadError error;
            if (m_chain.finish(rest, &error) != Status::Ok) {
                stop(error.status, "%s", error.message);
                return;
            }
            if (m_job.checkRebuilt && rest.size > 0)
                digest::addBytes(m_rebuiltHasher, rest.data, rest.size);
            buffer.out = rest.data;
            buffer.outSize = rest.size;
        }
        if (m_job.checkRebuilt)
            checkRebuilt();
    }

    // The stage of `lane` that looks at the bytes: the other lane's buffers
    // pass by, except that the last lane names the damaged files the first
    // found.
    void hash(Buffer& buffer, int lane)
    {
        if (buffer.end) {
            if (lane == 0)
                finishStream(buffer);
            return;
        }
        if (buffer.lane != lane) {
            if (buffer.mismatch)
                damagedFile(buffer.file);
            return;
        }
        digest::Hasher* fileHasher = lane == 0 ? m_fileHasher : m_secondFileHasher;
        // Summed before the payload is rebuilt in place.
        if (buffer.file == 0 && m_restorable)
            addUnsignedBytes(&m_unsignedSum, m_reader->info, buffer.data, buffer.size, buffer.offset);
        if (!buffer.payload) {
            digest::addBytes(fileHasher, buffer.data, buffer.size);
        } else {
            Piece piece;
            piece.data = buffer.data;
            piece.size = buffer.size;
            piece.file = buffer.file;
            piece.at = buffer.at;
            piece.sequence = buffer.sequence;
            if (!rebuildPiece(fileHasher, piece))
                return;
            buffer.out = piece.data;
            buffer.outSize = piece.size;
        }
        if (buffer.endsFile && m_job.checkFiles) {
            uint8_t found[digest::Length];
            digest::finishDigest(fileHasher, found);
            if (memcmp(found, m_reader->digests + buffer.file * digest::Length, digest::Length) != 0 &&
                !matchesUnsigned(buffer.file)) {
                if (lane + 1 < m_lanes)
                    buffer.mismatch = true;
                else
                    damagedFile(buffer.file);
            }
        }
    }

    // Whether file 0, which does not match its line as it is, was signed
    // after packing: a second reading of it, only then, with the bytes
    // from before the signing put back.
    bool matchesUnsigned(int64_t file)
    {
        if (file != 0 || !m_restorable)
            return false;
        bool matches = false;
        ReadError error;
        if (restoredFirstFileMatches(m_reader, m_unsignedSum.finish(), &matches, &error) != Status::Ok) {
            stop(error.status, "%s", error.message);
            return true;  // not damaged: unread
        }
        if (matches)
            m_reader->info.signedAfterPacking = true;
        return matches;
    }

    void damagedFile(int64_t file)
    {
        char shown[io::PathCapacity];
        shownFileName(m_reader->info, file, shown, io::PathCapacity);
        damaged(shown);
    }

    void checkRebuilt()
    {
        // A damaged set file was named already; the rebuilt bytes then
        // cannot match, and saying so would only blur which file it is.
        if (m_damagedFiles > 0)
            return;
        uint8_t found[digest::Length];
        digest::finishDigest(m_rebuiltHasher, found);
        const SetInfo& info = m_reader->info;
        if (memcmp(found, m_reader->digests + info.fileCount * digest::Length, digest::Length) != 0) {
            char shown[4 * sizeof info.name + 1];
            damaged(printableBytes(info.name, info.nameLength, shown, sizeof shown));
        }
    }

    // The sink. Without a stage that looks at the bytes, the payload as
    // read is what it takes.
    void writeOut(Buffer& buffer)
    {
        const uint8_t* data = buffer.out;
        size_t count = buffer.outSize;
        if (!m_looks && buffer.payload && !buffer.end) {
            data = buffer.data;
            count = buffer.size;
        }
        if (count > 0 && !io::writeAll(m_job.out, data, count))
            stop(Status::Io, "Cannot write %s: %s", m_job.outName, Reason().text);
        __atomic_store_n(&m_written, buffer.sequence + 1, __ATOMIC_RELEASE);
    }

    // One file of the set as the reading goes through it: up to three
    // ranges (file 0: the stub and header, the data, a signature added
    // after packing), each read in buffers of its own.
    struct Range {
        int64_t offset = 0;
        int64_t length = 0;
        bool payload = false;
    };
    struct FileReading {
        io::File fd = io::NoFile;
        bool ownsFd = false;
        int64_t file = 0;
        int lane = 0;
        Range ranges[3];
        int rangeCount = 0;
        int range = 0;    // the one being read
        int64_t at = 0;   // within it
        char shown[io::PathCapacity] = {};

        void add(int64_t offset, int64_t length, bool payload)
        {
            if (length > 0)
                ranges[rangeCount++] = Range{offset, length, payload};
        }
        bool finished() const { return range == rangeCount; }
        // Whether what is left fits in one buffer.
        bool atLast() const
        {
            return range + 1 == rangeCount && ranges[range].length - at <= static_cast<int64_t>(BufferSize);
        }
    };

    // Records the first failure to read and ends the reading; the stages
    // still take what was read before it (see run).
    void readFailed(Status status, const char* format, ...) __attribute__((format(printf, 3, 4)))
    {
        m_readFailed = true;
        m_readError.status = status;
        va_list args;
        va_start(args, format);
        vsnprintf(m_readError.message, sizeof m_readError.message, format, args);
        va_end(args);
    }

    void readFailed(const char* shown)
    {
        if (io::lastError() == 0)
            readFailed(Status::Damaged, "%s became shorter while it was read", shown);
        else
            readFailed(Status::Io, "Cannot read %s: %s", shown, Reason().text);
    }

    // Moves payload bytes that nobody looks at from the set to the sink in
    // the kernel, like cat does; only where they keep their place in the
    // page, since else reading and writing through a buffer is faster
    // (file 0's payload usually lies behind the header off the page).
    // False when it did not: the caller reads them.
    bool copyInKernel(FileReading& reading, const Range& range, bool* going)
    {
        if (!m_kernelCopy || !range.payload || (range.offset + reading.at - m_done) % PageSize != 0)
            return false;
        const int64_t left = range.length - reading.at;
        int64_t position = range.offset + reading.at;
        size_t count = left < static_cast<int64_t>(KernelRunSize) ? static_cast<size_t>(left) : KernelRunSize;
        const size_t run = count;
        switch (io::copyRange(reading.fd, &position, m_job.out, &count)) {
        case io::Copy::Done:
            break;
        case io::Copy::Unsupported:
            // Nothing of the rest was moved; what was is counted.
            m_kernelCopy = false;
            advance(reading, static_cast<int64_t>(run - count));
            *going = reportProgress(static_cast<int64_t>(run - count));
            return true;
        case io::Copy::Failed:
            if (io::isOutputFull(io::lastError()))
                readFailed(Status::Io, "Cannot write %s: %s", m_job.outName, Reason().text);
            else
                readFailed(reading.shown);
            *going = false;
            return true;
        }
        advance(reading, static_cast<int64_t>(run));
        *going = reportProgress(static_cast<int64_t>(run));
        return true;
    }

    void advance(FileReading& reading, int64_t size)
    {
        reading.at += size;
        if (reading.at == reading.ranges[reading.range].length) {
            ++reading.range;
            reading.at = 0;
        }
    }

    // Counts payload bytes read; false when the progress callback asked to
    // stop. An encrypted set's progress counts in bytes of the file it
    // rebuilds, as every reader shows it.
    bool reportProgress(int64_t size)
    {
        m_done += size;
        if (!m_job.progress)
            return true;
        const SetInfo& info = m_reader->info;
        int64_t done = m_done;
        int64_t total = info.payloadSize;
        if (info.encrypted && info.unlocked) {
            // An empty file has no bytes to count, as a classic set of one
            // shows none: its chunk carries only the record.
            if (info.fileSize == 0)
                return true;
            total = info.fileSize;
            done = m_done >= info.payloadSize
                       ? total
                       : static_cast<int64_t>(static_cast<double>(m_done) / static_cast<double>(info.payloadSize) *
                                              static_cast<double>(total));
        }
        if (!m_job.progress(m_job.progressContext, done, total)) {
            stop(Status::Cancelled, "Cancelled; nothing was written");
            return false;
        }
        return true;
    }

    // Reads the next buffer of `reading` and hands it on; false once the
    // scan has stopped or the reading failed.
    bool readNext(FileReading& reading)
    {
        const Range& range = reading.ranges[reading.range];
        bool going = true;
        if (copyInKernel(reading, range, &going))
            return going;
        Buffer* buffer = nullptr;
        if (!nextFree(&buffer))
            return false;
        const int64_t left = range.length - reading.at;
        const size_t size = left < static_cast<int64_t>(BufferSize) ? static_cast<size_t>(left) : BufferSize;
        buffer->offset = range.offset + reading.at;
        buffer->at = reading.at;
        if (!io::readAt(reading.fd, buffer->data, size, buffer->offset)) {
            readFailed(reading.shown);
            return false;
        }
        advance(reading, static_cast<int64_t>(size));
        buffer->size = size;
        buffer->file = reading.file;
        buffer->payload = range.payload;
        buffer->endsFile = reading.finished();
        buffer->end = false;
        buffer->lane = reading.lane;
        buffer->mismatch = false;
        buffer->out = nullptr;
        buffer->outSize = 0;
        if (!post(buffer))
            return false;
        return !range.payload || reportProgress(static_cast<int64_t>(size));
    }

    // Opens part `index` for reading; false (the reading failed) when it
    // cannot be read or no longer has the length the check measured.
    bool openPart(int64_t index, FileReading* reading)
    {
        reading->file = index;
        shownFileName(m_reader->info, index, reading->shown, io::PathCapacity);
        int64_t length = 0;
        if (detail::openPart(m_reader->info, index, &reading->fd, &length, &m_readError) != Status::Ok) {
            m_readFailed = true;
            return false;
        }
        reading->ownsFd = true;
        reading->add(0, length, true);
        return true;
    }

    void readFile0(FileReading* reading)
    {
        const SetInfo& info = m_reader->info;
        const int64_t payloadStart = info.stubLength + info.headerLength;
        reading->fd = m_reader->fd0;
        reading->file = 0;
        shownFileName(info, 0, reading->shown, io::PathCapacity);
        // File 0's line covers all of it, a signature the packer added
        // included (one added later: matchesUnsigned); the data is only
        // what lies before that. Without a line to meet, only the data.
        if (m_job.checkFiles)
            reading->add(0, payloadStart, false);
        reading->add(payloadStart, info.firstFileLength - payloadStart, true);
        if (m_job.checkFiles)
            reading->add(info.firstFileLength, info.signatureLength, false);
    }

    // Reads the files of one group (one file, or a pair read in turn: the
    // first file's last buffer always before the second's).
    bool readGroup(FileReading* files, int count)
    {
        for (;;) {
            bool any = false;
            for (int i = 0; i < count; ++i) {
                FileReading& reading = files[i];
                if (reading.finished())
                    continue;
                if (i > 0 && reading.atLast() && !files[i - 1].finished())
                    continue;
                if (!readNext(reading))
                    return false;
                any = true;
            }
            if (!any)
                return true;
        }
    }

    void readSet()
    {
        const int64_t fileCount = m_reader->info.fileCount;
        for (int64_t first = 0; first < fileCount; first += m_lanes) {
            FileReading files[2];
            int count = 0;
            bool opened = true;
            for (int64_t index = first; index < fileCount && count < m_lanes && opened; ++index) {
                FileReading& reading = files[count];
                reading.lane = count++;
                if (index == 0)
                    readFile0(&reading);
                else
                    opened = openPart(index, &reading);
            }
            const bool going = opened && readGroup(files, count);
            for (FileReading& reading : files) {
                if (reading.ownsFd)
                    io::closeFile(reading.fd);
            }
            if (!going)
                return;
        }
        m_reading = false;
    }

    SetReader* m_reader;
    const ScanJob& m_job;
    ReadError* m_error;
    Step m_stages[StepLimit] = {};
    int m_stageCount = 0;
    int m_lanes = 1;  // files hashed at once
    Buffer m_buffers[BufferCount];
    Worker m_workers[StepLimit] = {};
    io::Thread m_threads[StepLimit] = {};
    int m_threadCount = 0;
    Changes m_changes;
    bool m_inline = false;  // atomic
    bool m_stop = false;    // atomic
    bool m_failed = false;  // atomic; m_error belongs to whoever set it
    bool m_reading = true;  // until the last byte was read
    bool m_looks = false;   // a stage looks at the bytes between reading and the sink
    bool m_kernelCopy = false;  // payload may be copied in the kernel (nothing looks at it)
    // The first failure to read, reported once the stages have taken what
    // was read before it.
    bool m_readFailed = false;
    ReadError m_readError;
    int64_t m_written = 0;  // buffers the sink has taken; atomic
    Chain m_chain;
    int m_damagedFiles = 0;  // the hashing stage's
    int64_t m_posted = 0;
    int64_t m_done = 0;
    digest::Hasher* m_fileHasher = nullptr;
    digest::Hasher* m_rebuiltHasher = nullptr;
    digest::Hasher* m_secondFileHasher = nullptr;  // the second file of a pair
    uint8_t* m_scratch = nullptr;  // a piece's stored bytes while it is hashed
    // File 0 may have been signed after packing (firstFileRestorable): the
    // packer's CheckSum of its bytes from before, summed as it is hashed.
    bool m_restorable = m_job.checkFiles && firstFileRestorable(m_reader->info);
    format::pe::ImageChecksum m_unsignedSum;
};

}  // namespace

Status scanSet(SetReader* reader, const ScanJob& job, ReadError* error)
{
    if ((job.checkFiles || job.checkRebuilt) && (!reader->info.hasChecksums || !reader->digests))
        return fail(error, Status::Io, "The set has no checksum file");
    Scan scan(reader, job, error);
    return scan.run();
}

Status openPart(const SetInfo& info, int64_t index, io::File* fd, int64_t* length, ReadError* error)
{
    char shown[io::PathCapacity];
    shownFileName(info, index, shown, io::PathCapacity);
    char path[io::PathCapacity];
    if (!partPath(info, index, path))
        return fail(error, Status::Io, "Cannot read %s: the path is too long", shown);
    io::Entry part;
    *fd = io::openSetFile(path, &part);
    if (*fd == io::NoFile) {
        if (io::isLink(io::lastError()))
            return fail(error, Status::Damaged, LinkInSetFormat, shown);
        return fail(error, io::isMissing(io::lastError()) ? Status::Damaged : Status::Io, "Cannot read %s: %s", shown,
                    Reason().text);
    }
    const int64_t expected = expectedPartLength(info, index);
    if (!part.regular || part.length != expected) {
        io::closeFile(*fd);
        *fd = io::NoFile;
        return fail(error, Status::Damaged, "%s changed while the archive was read", shown);
    }
    *length = expected;
    return Status::Ok;
}

}  // namespace farrowdeck::reader::detail

namespace farrowdeck::reader {

Status checkContent(SetReader* reader, bool checkPacked, ProgressFn progress, void* progressContext,
                    ProblemSink sink, void* sinkContext, ReadError* error)
{
    const SetInfo& info = reader->info;
    detail::ScanJob job;
    job.stopAtFirst = false;
    job.progress = progress;
    job.progressContext = progressContext;
    job.sink = sink;
    job.sinkContext = sinkContext;
    // An encrypted set's file has no line: its chunks' tags stand for it,
    // and they are opened (nothing written) once its files are known to be
    // good, so that a damaged file is named as such.
    detail::ScanJob chunks = job;
    chunks.rebuild = true;
    // Without a checksum file an encrypted set's chunks still authenticate
    // themselves.
    if (info.checked && info.encrypted && !info.hasChecksums)
        return checkPacked ? detail::scanSet(reader, chunks, error) : Status::Ok;
    if (!info.checked || !info.hasChecksums)
        return detail::fail(error, Status::Io, "The set was not checked, or has no checksum file");
    // An encrypted set's files that matched once need no second reading.
    if (info.encrypted && reader->filesVerified)
        return checkPacked ? detail::scanSet(reader, chunks, error) : Status::Ok;
    job.checkFiles = true;
    // A classic set's payload is unscrambled in memory to meet the packed
    // file's line.
    job.checkRebuilt = checkPacked && !info.encrypted;
    job.rebuild = job.checkRebuilt;
    Status status = detail::scanSet(reader, job, error);
    if (status == Status::Ok)
        reader->filesVerified = true;
    if (status == Status::Ok && checkPacked && info.encrypted)
        status = detail::scanSet(reader, chunks, error);
    return status;
}

}  // namespace farrowdeck::reader
