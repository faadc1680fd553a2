#include "read/Scan.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "read/Checksums.h"
#include "read/Messages.h"
#include "read/SealedData.h"
#include "support/Digest.h"
#include "format/Keystream.h"
#include "support/Wipe.h"

// One pass over a set with its checksum file. Built into the stubs too: C
// headers only, and the system (threads included) through platform/SetIo.h.
//
// The work is a pipeline of stages over a ring of buffers: the calling
// thread reads; a second unscrambles what was read and hashes both the set
// file's bytes and the rebuilt ones, together (over the payload the two
// streams run in step, and the SHA extensions hash two streams together
// much faster than one after the other); a third writes. Each stage takes
// the buffers in order, so every digest sees its bytes in order, while the
// stages work on different buffers at once. Without threads the calling
// thread runs every stage in turn.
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

enum Stage { Read, Hash, HashSecond, Write, StageLimit };

// Whole keystream blocks, so a payload buffer always starts a block.
constexpr size_t BufferSize = 2 * static_cast<size_t>(format::CopyBlockSize);
constexpr int BufferCount = 6;
// A scrambled buffer is unscrambled piece by piece, each piece's stored
// bytes kept in a copy of this size while both are hashed: small enough to
// stay in the cache, and a whole number of keystream patterns.
constexpr size_t ScratchSize = 4 * format::PayloadPatternCapacity;

// Every change of the pipeline's state is announced through it.
using io::Changes;

struct Buffer {
    uint8_t* data = nullptr;
    size_t size = 0;
    int64_t file = 0;       // the set file these bytes come from
    int64_t offset = 0;     // where in it they lie
    bool payload = false;   // payload bytes (else file 0's stub and header)
    bool endsFile = false;  // the file's last bytes
    bool end = false;       // nothing follows: the stages finish
    int lane = 0;           // which hashing stage hashes it (0 or 1)
    bool mismatch = false;  // lane 0 found its file damaged; lane 1 names it
    int64_t sequence = -1;  // published with `done`
    int done = 0;           // stages finished on this buffer; atomic
};

class Scan {
public:
    Scan(SetReader* reader, const ScanJob& job, ReadError* error) : m_reader(reader), m_job(job), m_error(error)
    {
        m_stages[m_stageCount++] = Read;
        m_stages[m_stageCount++] = Hash;
        if (job.out == io::NoFile && !job.checkRebuilt && !job.stream && reader->info.fileCount > 1) {
            m_stages[m_stageCount++] = HashSecond;
            m_lanes = 2;
        }
        if (job.out != io::NoFile)
            m_stages[m_stageCount++] = Write;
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
        if (m_job.stream && m_job.checkRebuilt) {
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
        startThreads();
        readSet();
        post(nullptr);  // the end marker, also after a failure
        for (int i = 0; i < m_threadCount; ++i)
            io::joinThread(m_threads[i]);
        if (m_failed)  // the threads have ended: no more writers
            return m_error->status;
        return Status::Ok;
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
        }
        if (runsInline()) {
            for (int stage = 1; stage < m_stageCount && !stopped(); ++stage)
                runStage(m_stages[stage], buffer);
            ++m_posted;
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

    void runStage(Stage stage, Buffer& buffer)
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
        case StageLimit:
            break;
        }
    }

    const char* shownFileName(int64_t file, char* out, size_t capacity)
    {
        return detail::shownFileName(m_reader->info, file, out, capacity);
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

    // Unscrambles one keystream block of payload in place (when the set is
    // scrambled and the rebuilt bytes are wanted) and hashes it: as the set
    // file's bytes, and with checkRebuilt also as the rebuilt file's, the
    // two together.
    void hashPayloadBlock(digest::Hasher* fileHasher, uint8_t* data, size_t size)
    {
        if (!m_job.checkRebuilt) {
            digest::addBytes(fileHasher, data, size);
            if (m_job.stream && m_job.out != io::NoFile)
                format::xorPayloadBlock(data, size, m_job.stream, m_job.streamLength);
            return;
        }
        if (!m_job.stream) {
            digest::addBytesPair(m_fileHasher, data, size, m_rebuiltHasher, data, size);
            return;
        }
        // Pieces of whole patterns from the block's start, so each piece
        // starts the pattern again as xorPayloadBlock expects.
        const size_t piece = m_job.streamLength * (ScratchSize / m_job.streamLength);
        for (size_t at = 0; at < size; at += piece) {
            const size_t count = size - at < piece ? size - at : piece;
            memcpy(m_scratch, data + at, count);
            format::xorPayloadBlock(data + at, count, m_job.stream, m_job.streamLength);
            digest::addBytesPair(m_fileHasher, m_scratch, count, m_rebuiltHasher, data + at, count);
        }
    }

    // The hashing stage of `lane`: the other lane's buffers pass by,
    // except that the last lane names the damaged files the first found.
    void hash(Buffer& buffer, int lane)
    {
        if (buffer.end) {
            if (m_job.checkRebuilt)
                checkRebuilt();
            return;
        }
        if (buffer.lane != lane) {
            if (buffer.mismatch)
                damagedFile(buffer.file);
            return;
        }
        digest::Hasher* fileHasher = lane == 0 ? m_fileHasher : m_secondFileHasher;
        // Summed before the payload is unscrambled in place.
        if (buffer.file == 0 && m_restorable)
            addUnsignedBytes(&m_unsignedSum, m_reader->info, buffer.data, buffer.size, buffer.offset);
        if (!buffer.payload) {
            digest::addBytes(fileHasher, buffer.data, buffer.size);
        } else {
            for (size_t block = 0; block < buffer.size; block += format::CopyBlockSize) {
                const size_t left = buffer.size - block;
                hashPayloadBlock(fileHasher, buffer.data + block,
                                 left < format::CopyBlockSize ? left : format::CopyBlockSize);
            }
        }
        if (buffer.endsFile) {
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
        char shown[4 * io::NameMax + 1];
        damaged(shownFileName(file, shown, sizeof shown));
    }

    void checkRebuilt()
    {
        // A damaged set file was named already; the rebuilt bytes then
        // cannot match, and saying so would only blur which file it is.
        if (stopped() || m_damagedFiles > 0 || m_reading)
            return;
        uint8_t found[digest::Length];
        digest::finishDigest(m_rebuiltHasher, found);
        const SetInfo& info = m_reader->info;
        if (memcmp(found, m_reader->digests + info.fileCount * digest::Length, digest::Length) != 0) {
            char shown[4 * sizeof info.name + 1];
            damaged(printableBytes(info.name, info.nameLength, shown, sizeof shown));
        }
    }

    void writeOut(Buffer& buffer)
    {
        const size_t count = buffer.payload && !buffer.end ? buffer.size : 0;
        if (count > 0 && !io::writeAll(m_job.out, buffer.data, count))
            stop(Status::Io, "Cannot write %s: %s", m_job.outName, Reason().text);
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
        char shown[4 * io::NameMax + 1] = {};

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

    // Reads the next buffer of `reading` and hands it on; false once the
    // scan has stopped.
    bool readNext(FileReading& reading)
    {
        const Range& range = reading.ranges[reading.range];
        Buffer* buffer = nullptr;
        if (!nextFree(&buffer))
            return false;
        const int64_t left = range.length - reading.at;
        const size_t size = left < static_cast<int64_t>(BufferSize) ? static_cast<size_t>(left) : BufferSize;
        buffer->offset = range.offset + reading.at;
        if (!io::readAt(reading.fd, buffer->data, size, buffer->offset)) {
            if (io::lastError() == 0)
                stop(Status::Damaged, "%s became shorter while it was read", reading.shown);
            else
                stop(Status::Io, "Cannot read %s: %s", reading.shown, Reason().text);
            return false;
        }
        reading.at += static_cast<int64_t>(size);
        if (reading.at == range.length) {
            ++reading.range;
            reading.at = 0;
        }
        buffer->size = size;
        buffer->file = reading.file;
        buffer->payload = range.payload;
        buffer->endsFile = reading.finished();
        buffer->end = false;
        buffer->lane = reading.lane;
        buffer->mismatch = false;
        if (!post(buffer))
            return false;
        if (range.payload) {
            m_done += static_cast<int64_t>(size);
            if (m_job.progress && !m_job.progress(m_job.progressContext, m_done, m_reader->info.payloadSize)) {
                stop(Status::Cancelled, "Cancelled; nothing was written");
                return false;
            }
        }
        return true;
    }

    // Opens part `index` for reading; false (the scan stopped) when it
    // cannot be read or no longer has the length the check measured:
    // every part but the last is P bytes, the last holds the rest.
    bool openPart(int64_t index, FileReading* reading)
    {
        const SetInfo& info = m_reader->info;
        reading->file = index;
        shownFileName(index, reading->shown, sizeof reading->shown);
        char path[io::PathCapacity];
        partPath(info, index, path);
        io::Entry part;
        reading->fd = io::openSetFile(path, &part);
        if (reading->fd == io::NoFile) {
            if (io::isLink(io::lastError())) {
                stop(Status::Damaged, LinkInSetFormat, reading->shown);
                return false;
            }
            const Status status = io::isMissing(io::lastError()) ? Status::Damaged : Status::Io;
            stop(status, "Cannot read %s: %s", reading->shown, Reason().text);
            return false;
        }
        reading->ownsFd = true;
        const int64_t expected = expectedPartLength(info, index);
        if (!part.regular || part.length != expected) {
            stop(Status::Damaged, "%s changed while the archive was read", reading->shown);
            return false;
        }
        reading->add(0, expected, true);
        return true;
    }

    void readFile0(FileReading* reading)
    {
        const SetInfo& info = m_reader->info;
        const int64_t payloadStart = info.stubLength + info.headerLength;
        reading->fd = m_reader->fd0;
        reading->file = 0;
        shownFileName(0, reading->shown, sizeof reading->shown);
        // File 0's line covers all of it, a signature the packer added
        // included (one added later: matchesUnsigned); the data is only
        // what lies before that.
        reading->add(0, payloadStart, false);
        reading->add(payloadStart, info.firstFileLength - payloadStart, true);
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
    Stage m_stages[StageLimit] = {};
    int m_stageCount = 0;
    int m_lanes = 1;  // files hashed at once
    Buffer m_buffers[BufferCount];
    Worker m_workers[StageLimit] = {};
    io::Thread m_threads[StageLimit] = {};
    int m_threadCount = 0;
    Changes m_changes;
    bool m_inline = false;  // atomic
    bool m_stop = false;    // atomic
    bool m_failed = false;  // atomic; m_error belongs to whoever set it
    bool m_reading = true;  // until the last byte was read
    int m_damagedFiles = 0;  // the hashing stage's
    int64_t m_posted = 0;
    int64_t m_done = 0;
    digest::Hasher* m_fileHasher = nullptr;
    digest::Hasher* m_rebuiltHasher = nullptr;
    digest::Hasher* m_secondFileHasher = nullptr;  // the second file of a pair
    uint8_t* m_scratch = nullptr;  // a piece's stored bytes while it is hashed
    // File 0 may have been signed after packing (firstFileRestorable): the
    // packer's CheckSum of its bytes from before, summed as it is hashed.
    bool m_restorable = firstFileRestorable(m_reader->info);
    format::pe::ImageChecksum m_unsignedSum;
};

}  // namespace

Status scanSet(SetReader* reader, const ScanJob& job, ReadError* error)
{
    if (!reader->info.hasChecksums || !reader->digests)
        return fail(error, Status::Io, "The set has no checksum file");
    Scan scan(reader, job, error);
    return scan.run();
}

}  // namespace farrowdeck::reader::detail

namespace farrowdeck::reader {

Status checkContent(SetReader* reader, bool checkPacked, ProgressFn progress, void* progressContext,
                    ProblemSink sink, void* sinkContext, ReadError* error)
{
    const SetInfo& info = reader->info;
    // Without a checksum file an encrypted set's chunks still authenticate
    // themselves.
    if (info.checked && info.encrypted && !info.hasChecksums)
        return checkPacked ? detail::streamSealed(reader, io::NoFile, "", progress, progressContext, error) : Status::Ok;
    if (!info.checked || !info.hasChecksums)
        return detail::fail(error, Status::Io, "The set was not checked, or has no checksum file");
    // An encrypted set's files that matched once need no second reading.
    if (info.encrypted && reader->filesVerified)
        return checkPacked ? detail::streamSealed(reader, io::NoFile, "", progress, progressContext, error) : Status::Ok;
    detail::ScanJob job;
    // An encrypted set's file has no line: its chunks' tags stand for it.
    job.checkRebuilt = checkPacked && !info.encrypted;
    job.stopAtFirst = false;
    job.progress = progress;
    job.progressContext = progressContext;
    job.sink = sink;
    job.sinkContext = sinkContext;
    uint8_t* stream = nullptr;
    if (checkPacked && info.scrambled) {
        stream = static_cast<uint8_t*>(malloc(format::PayloadPatternCapacity));
        if (!stream)
            return detail::fail(error, Status::Io, "Cannot read the set: out of memory");
        uint8_t password[format::MaxShortString];
        const format::ShortString& stored = info.header.scrambledPassword;
        memcpy(password, stored.bytes, stored.length);
        format::scramblePassword(password, stored.length);
        job.streamLength = format::buildPayloadPattern(stream, password, stored.length);
        job.stream = stream;
        wipeSecret(password, sizeof password);
    }
    Status status = detail::scanSet(reader, job, error);
    if (stream) {
        wipeSecret(stream, format::PayloadPatternCapacity);  // it holds the password
        free(stream);
    }
    if (status == Status::Ok)
        reader->filesVerified = true;
    if (status == Status::Ok && checkPacked && info.encrypted)
        status = detail::streamSealed(reader, io::NoFile, "", progress, progressContext, error);
    return status;
}

}  // namespace farrowdeck::reader
