// An encrypted set's sealed stream (format/Sealed.h): the password against
// the first chunk, then every chunk in order. Built into both stubs too: C
// headers only, no exceptions, the system through platform/SetIo.h.

#include "read/SealedData.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "read/Messages.h"
#include "support/Crypto.h"

namespace farrowdeck::reader::detail {

namespace sealed = format::sealed;

namespace {

// The sealed stream read in order across the set's files: file 0 behind
// the header, then each part whole.
class StreamFiles {
public:
    explicit StreamFiles(SetReader* reader) : m_reader(reader), m_info(reader->info) {}
    ~StreamFiles() { closePart(); }

    // Reads the next `count` bytes of the stream.
    Status read(uint8_t* out, size_t count, ReadError* error)
    {
        while (count > 0) {
            if (m_left == 0 && !nextFile(error))
                return error->status;
            if (m_left == 0)
                continue;
            const size_t piece = m_left < static_cast<int64_t>(count) ? static_cast<size_t>(m_left) : count;
            if (!io::readAt(current(), out, piece, m_offset)) {
                char name[io::PathCapacity];
                shownName(m_index, name);
                if (io::lastError() == 0)
                    return fail(error, Status::Damaged, "%s became shorter while it was read", name);
                return fail(error, Status::Io, "Cannot read %s: %s", name, Reason().text);
            }
            m_offset += static_cast<int64_t>(piece);
            m_left -= static_cast<int64_t>(piece);
            out += piece;
            count -= piece;
        }
        return Status::Ok;
    }

    void shownName(int64_t index, char* out) { shownFileName(m_info, index, out, io::PathCapacity); }

private:
    io::File current() const { return m_index == 0 ? m_reader->fd0 : m_part; }

    void closePart()
    {
        if (m_part != io::NoFile)
            io::closeFile(m_part);
        m_part = io::NoFile;
    }

    // Moves to the next file of the set; false (with `error`) when there is
    // none or it cannot be opened.
    bool nextFile(ReadError* error)
    {
        const int64_t next = m_index + 1;
        if (next >= m_info.fileCount) {
            char name[io::PathCapacity];
            shownName(m_info.fileCount - 1, name);
            fail(error, Status::Damaged, "%s is damaged: the encrypted data ends early", name);
            return false;
        }
        closePart();
        if (next == 0) {
            m_index = 0;
            m_offset = m_info.stubLength + m_info.headerLength;
            m_left = m_info.firstFileLength - m_offset;
            return true;
        }
        char path[io::PathCapacity];
        partPath(m_info, next, path);
        char name[io::PathCapacity];
        shownName(next, name);
        io::Entry entry;
        m_part = io::openSetFile(path, &entry);
        if (m_part == io::NoFile) {
            if (io::isLink(io::lastError()))
                fail(error, Status::Damaged, LinkInSetFormat, name);
            else
                fail(error, io::isMissing(io::lastError()) ? Status::Damaged : Status::Io, "Cannot read %s: %s", name,
                     Reason().text);
            return false;
        }
        // Every part but the last is P bytes; the last holds the rest of
        // what the check measured. Anything else changed since the check.
        const int64_t expected = expectedPartLength(m_info, next);
        if (!entry.regular || entry.length != expected) {
            fail(error, Status::Damaged, "%s changed while the archive was read", name);
            return false;
        }
        m_index = next;
        m_offset = 0;
        m_left = expected;
        return true;
    }

    SetReader* m_reader;
    const SetInfo& m_info;
    int64_t m_index = -1;  // the file being read
    io::File m_part = io::NoFile;
    int64_t m_offset = 0;  // in the current file
    int64_t m_left = 0;    // stream bytes left in it
};

// The header's bytes as stored: the associated data of every chunk.
void headerBytes(const SetInfo& info, uint8_t* out)
{
    sealed::writeHeader(info.sealed, out);
}

// Chunk `index`'s ciphertext length in a stream of `chunks` chunks.
size_t cipherLength(const SetInfo& info, int64_t index, int64_t chunks)
{
    const size_t whole = sealed::chunkSize(info.sealed) + sealed::TagLength;
    if (index + 1 < chunks)
        return whole;
    return static_cast<size_t>(info.payloadSize - (chunks - 1) * static_cast<int64_t>(whole));
}

bool openChunk(const SetReader* reader, const uint8_t* header, int64_t index, int64_t chunks, uint8_t* data,
               size_t cipher)
{
    uint8_t nonce[crypto::NonceLength];
    sealed::chunkNonce(static_cast<uint64_t>(index), index + 1 == chunks, nonce);
    const size_t plain = cipher - sealed::TagLength;
    return crypto::open(reader->key, nonce, header, sealed::HeaderLength, data, plain, data, data + plain);
}

// Opens a batch of chunks on two threads while the calling thread also
// writes the batch before and reads the one after: a helper starts on the
// batch as soon as it is posted, the calling thread joins in once its
// reading and writing are done, and each takes the next chunk not yet
// taken until none is left. The chunks are independent, and opening them
// is most of a rebuild's work. Without a helper thread the calling thread
// opens them all.
class BatchOpener {
public:
    // `whole`: a chunk's ciphertext length; `lastLength`: the stream's last
    // chunk's, which may be shorter.
    BatchOpener(const SetReader* reader, const uint8_t* header, int64_t chunks, size_t whole, size_t lastLength)
        : m_reader(reader), m_header(header), m_chunks(chunks), m_whole(whole), m_lastLength(lastLength)
    {
        // A stream of one chunk has nothing to share.
        m_started = chunks > 1 && io::startThread(helperMain, this, 64 * 1024, &m_thread);
    }

    ~BatchOpener()
    {
        if (!m_started)
            return;
        __atomic_store_n(&m_quit, true, __ATOMIC_RELEASE);
        bump();
        io::joinThread(m_thread);
    }

    BatchOpener(const BatchOpener&) = delete;
    BatchOpener& operator=(const BatchOpener&) = delete;

    // Starts on chunks index .. index + count - 1 of the stream, stored one
    // after another (each but the stream's last `whole` bytes) from `data`,
    // in place. finish() must follow before the next post.
    void post(uint8_t* data, int64_t index, int64_t count)
    {
        m_data = data;
        m_index = index;
        m_count = count;
        __atomic_store_n(&m_next, int64_t{0}, __ATOMIC_RELAXED);
        __atomic_store_n(&m_failed, count, __ATOMIC_RELAXED);
        if (!m_started)
            return;
        __atomic_store_n(&m_posted, m_posted + 1, __ATOMIC_RELEASE);
        bump();
    }

    // Opens what is left of the posted batch and waits for the helper: the
    // batch's memory must not be reused under it. The position in the
    // batch of the first chunk that fails to open, or the batch's count
    // when all open.
    int64_t finish()
    {
        openTaken();
        if (m_started) {
            for (;;) {
                const uint32_t seen = m_changes.epoch();
                if (__atomic_load_n(&m_done, __ATOMIC_ACQUIRE) == m_posted)
                    break;
                m_changes.wait(seen);
            }
        }
        return __atomic_load_n(&m_failed, __ATOMIC_ACQUIRE);
    }

private:
    // Takes chunks until none is left. Every chunk before the first that
    // fails is opened by one of the two; those after it need not be.
    void openTaken()
    {
        for (;;) {
            const int64_t i = __atomic_fetch_add(&m_next, int64_t{1}, __ATOMIC_ACQ_REL);
            if (i >= m_count || i > __atomic_load_n(&m_failed, __ATOMIC_ACQUIRE))
                return;
            const int64_t index = m_index + i;
            const size_t cipher = index + 1 < m_chunks ? m_whole : m_lastLength;
            if (!openChunk(m_reader, m_header, index, m_chunks, m_data + i * static_cast<int64_t>(m_whole), cipher)) {
                int64_t failed = __atomic_load_n(&m_failed, __ATOMIC_ACQUIRE);
                while (i < failed &&
                       !__atomic_compare_exchange_n(&m_failed, &failed, i, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
                }
            }
        }
    }

    static void* helperMain(void* self)
    {
        static_cast<BatchOpener*>(self)->help();
        return nullptr;
    }

    void help()
    {
        uint32_t done = 0;
        for (;;) {
            const uint32_t seen = m_changes.epoch();
            if (__atomic_load_n(&m_quit, __ATOMIC_ACQUIRE))
                return;
            const uint32_t posted = __atomic_load_n(&m_posted, __ATOMIC_ACQUIRE);
            if (posted == done) {
                m_changes.wait(seen);
                continue;
            }
            openTaken();
            done = posted;
            __atomic_store_n(&m_done, done, __ATOMIC_RELEASE);
            bump();
        }
    }

    void bump()
    {
        m_changes.notify();
    }

    const SetReader* m_reader;
    const uint8_t* m_header;
    int64_t m_chunks;
    size_t m_whole;
    size_t m_lastLength;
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

}  // namespace

}  // namespace farrowdeck::reader::detail

namespace farrowdeck::reader {

// A key derivation running on a thread of its own, and what it was given.
struct KeyAhead {
    io::Thread thread;
    format::sealed::SealedHeader parameters;
    uint8_t password[format::MaxShortString];
    size_t length;
    uint8_t key[crypto::KeyLength];
    crypto::KdfResult result;
};

namespace {

void* deriveAhead(void* argument)
{
    auto* ahead = static_cast<KeyAhead*>(argument);
    ahead->result = format::sealed::deriveKey(ahead->parameters, ahead->password, ahead->length, ahead->key);
    return nullptr;
}

// Waits for the key derived ahead, if any, and forgets it. True, with the
// key in reader->key, when it was derived from `password` and could be.
bool takeKeyAhead(SetReader* reader, const uint8_t* password, size_t length)
{
    KeyAhead* ahead = reader->keyAhead;
    if (!ahead)
        return false;
    reader->keyAhead = nullptr;
    io::joinThread(ahead->thread);
    // A derivation that failed (short of memory while the check ran, say)
    // is done again.
    const bool taken = password && ahead->result == crypto::KdfResult::Ok && ahead->length == length &&
                       memcmp(ahead->password, password, length) == 0;
    if (taken)
        memcpy(reader->key, ahead->key, sizeof reader->key);
    wipeSecret(ahead, sizeof *ahead);
    free(ahead);
    return taken;
}

}  // namespace

void deriveKeyAhead(SetReader* reader, const uint8_t* password, size_t length)
{
    if (!reader->info.encrypted || reader->keyAhead || !password || length == 0 || length > format::MaxShortString)
        return;
    auto* ahead = static_cast<KeyAhead*>(malloc(sizeof(KeyAhead)));
    if (!ahead)
        return;
    memset(static_cast<void*>(ahead), 0, sizeof *ahead);
    ahead->parameters = reader->info.sealed;
    memcpy(ahead->password, password, length);
    ahead->length = length;
    // scrypt's own memory is on the heap; its frames are small.
    if (!io::startThread(deriveAhead, ahead, 256 * 1024, &ahead->thread)) {
        wipeSecret(ahead, sizeof *ahead);
        free(ahead);
        return;
    }
    reader->keyAhead = ahead;
}

}  // namespace farrowdeck::reader

namespace farrowdeck::reader::detail {

void dropKeyAhead(SetReader* reader)
{
    takeKeyAhead(reader, nullptr, 0);
}

bool sealedStart(SetReader* reader, uint8_t* out, size_t capacity, size_t* count)
{
    const SetInfo& info = reader->info;
    if (!info.unlocked)
        return false;
    const int64_t chunks = sealed::chunkCount(info.payloadSize, sealed::chunkSize(info.sealed));
    const size_t cipher = cipherLength(info, 0, chunks);
    auto* data = static_cast<uint8_t*>(malloc(cipher));
    if (!data)
        return false;
    uint8_t header[sealed::HeaderLength];
    headerBytes(info, header);
    StreamFiles stream(reader);
    ReadError error;
    const bool opened =
        stream.read(data, cipher, &error) == Status::Ok && openChunk(reader, header, 0, chunks, data, cipher);
    const size_t plain = cipher - sealed::TagLength;
    if (opened && plain >= reader->recordLength) {
        const size_t bytes = plain - reader->recordLength;
        *count = bytes < capacity ? bytes : capacity;
        memcpy(out, data + reader->recordLength, *count);
    }
    wipeSecret(data, cipher);
    free(data);
    return opened && plain >= reader->recordLength;
}

Status unlockSealed(SetReader* reader, const uint8_t* password, size_t length, ReadError* error)
{
    SetInfo& info = reader->info;
    const char* name = fileNameOf(info.path);
    if (info.unlocked)
        wipeSecret(reader->key, sizeof reader->key);
    info.unlocked = false;
    if (!password)
        return fail(error, Status::WrongPassword, "A password is needed");
    if (length > format::MaxShortString)
        return fail(error, Status::WrongPassword, "%s", format::PasswordTooLong);
    if (!info.checked)
        return fail(error, Status::Io, "The set was not checked");
    const size_t chunk = sealed::chunkSize(info.sealed);
    const int64_t chunks = sealed::chunkCount(info.payloadSize, chunk);
    if (chunks < 0)
        return fail(error, Status::Damaged, "%s is damaged: its encrypted data has a length no set has", name);

    const crypto::KdfResult derived = takeKeyAhead(reader, password, length)
                                          ? crypto::KdfResult::Ok
                                          : sealed::deriveKey(info.sealed, password, length, reader->key);
    switch (derived) {
    case crypto::KdfResult::Ok:
        break;
    case crypto::KdfResult::OutOfMemory:
        return fail(error, Status::Io, "Not enough memory to derive the key (%llu MiB are needed)",
                    static_cast<unsigned long long>(
                        crypto::scryptMemory(uint64_t(1) << info.sealed.logN, info.sealed.r, info.sealed.p) >> 20));
    case crypto::KdfResult::BadParameters:
        return fail(error, Status::Damaged, "%s is damaged: its key derivation parameters are out of range", name);
    }
    const size_t cipher = cipherLength(info, 0, chunks);
    auto* data = static_cast<uint8_t*>(malloc(cipher));
    if (!data)
        return fail(error, Status::Io, "Cannot read %s: out of memory", name);
    uint8_t header[sealed::HeaderLength];
    headerBytes(info, header);
    StreamFiles stream(reader);
    Status status = stream.read(data, cipher, error);
    const bool opened = status == Status::Ok && openChunk(reader, header, 0, chunks, data, cipher);
    sealed::Record record;
    if (opened && !sealed::parseRecord(data, cipher - sealed::TagLength, &record))
        status = fail(error, Status::Damaged, "%s is damaged or forged: its sealed name does not fit", name);
    wipeSecret(data, cipher);
    free(data);
    if (status != Status::Ok) {
        wipeSecret(reader->key, sizeof reader->key);
        return status;
    }
    if (!opened) {
        wipeSecret(reader->key, sizeof reader->key);
        // A damaged file 0 or part fails the first chunk just as a wrong
        // password does; the checksum file tells the two apart.
        if (info.hasChecksums) {
            if (!reader->filesVerified) {
                ReadError damage;
                if (checkContent(reader, false, nullptr, nullptr, nullptr, nullptr, &damage) != Status::Ok) {
                    *error = damage;
                    return error->status;
                }
            }
        }
        return fail(error, Status::WrongPassword, "Wrong password");
    }
    // The recorded size is held against the data once every chunk has
    // opened (streamSealed): a stream cut or lengthened fails a tag first,
    // naming the file it happened to.
    if (record.fileSize > static_cast<uint64_t>(INT64_MAX)) {
        wipeSecret(reader->key, sizeof reader->key);
        return fail(error, Status::Damaged, "%s is damaged or forged: its sealed size is out of range", name);
    }
    info.fileSize = static_cast<int64_t>(record.fileSize);
    memcpy(info.header.baseName.bytes, record.baseName.bytes, record.baseName.length);
    info.header.baseName.length = record.baseName.length;
    memcpy(info.header.extension.bytes, record.extension.bytes, record.extension.length);
    info.header.extension.length = record.extension.length;
    memcpy(info.name, record.baseName.bytes, record.baseName.length);
    memcpy(info.name + record.baseName.length, record.extension.bytes, record.extension.length);
    info.nameLength = static_cast<size_t>(record.baseName.length) + record.extension.length;
    info.name[info.nameLength] = '\0';
    reader->recordLength = record.length;
    info.unlocked = true;
    return Status::Ok;
}

Status streamSealed(SetReader* reader, io::File out, const char* outName, ProgressFn progress, void* progressContext,
                    ReadError* error)
{
    const SetInfo& info = reader->info;
    if (!info.unlocked)
        return fail(error, Status::WrongPassword, "A password is needed");
    const size_t chunk = sealed::chunkSize(info.sealed);
    const size_t whole = chunk + sealed::TagLength;
    const int64_t chunks = sealed::chunkCount(info.payloadSize, chunk);
    // Several chunks per read and write: fewer system calls, and batches
    // big enough that the two threads opening them rarely wait.
    const size_t batch = chunk >= (size_t(4) << 20) ? 1 : (size_t(4) << 20) / chunk;
    // Two batches: one opened while the one before is written from the
    // other and the one after read into it.
    // Each starts a page: the system copies whole pages out of them faster.
    constexpr size_t Page = 4096;
    const size_t span = (batch * whole + Page - 1) / Page * Page;
    auto* data = static_cast<uint8_t*>(malloc(2 * span + Page));
    if (!data)
        return fail(error, Status::Io, "Cannot read %s: out of memory", fileNameOf(info.path));
    uint8_t* const first = data + (Page - reinterpret_cast<uintptr_t>(data) % Page) % Page;
    uint8_t* buffers[2] = {first, first + span};
    uint8_t header[sealed::HeaderLength];
    headerBytes(info, header);
    StreamFiles stream(reader);
    int64_t done = 0;
    const auto batchCount = [&](int64_t index) {
        return chunks - index < static_cast<int64_t>(batch) ? chunks - index : static_cast<int64_t>(batch);
    };
    const auto readBatch = [&](uint8_t* into, int64_t index, ReadError* readError) {
        size_t cipherTotal = 0;
        for (int64_t i = 0; i < batchCount(index); ++i)
            cipherTotal += cipherLength(info, index + i, chunks);
        return stream.read(into, cipherTotal, readError);
    };
    // Writes the plaintext of an opened batch and reports the progress.
    const auto writeBatch = [&](const uint8_t* plain, size_t length) {
        if (out != io::NoFile && length > 0 && !io::writeAll(out, plain, length))
            return fail(error, Status::Io, "Cannot write %s: %s", outName, Reason().text);
        done += static_cast<int64_t>(length);
        if (progress && !progress(progressContext, done, info.fileSize))
            return fail(error, Status::Cancelled, "Cancelled; nothing was written");
        return Status::Ok;
    };
    Status status = chunks > 0 ? readBatch(buffers[0], 0, error) : Status::Ok;
    // Idle between batches, so the buffers may go before the helper does.
    BatchOpener opener(reader, header, chunks, whole, chunks > 0 ? cipherLength(info, chunks - 1, chunks) : 0);
    int current = 0;
    size_t written = 0;  // plaintext of the batch before, in the other buffer, still to write
    for (int64_t index = 0; status == Status::Ok && index < chunks;) {
        const int64_t count = batchCount(index);
        opener.post(buffers[current], index, count);
        if (written > 0)
            status = writeBatch(buffers[1 - current], written);
        written = 0;
        // The next batch is read now, but a failure to read it counts only
        // once this batch has opened: a damaged chunk here is named first.
        const int64_t next = index + count;
        ReadError readError;
        Status readStatus = Status::Ok;
        if (status == Status::Ok && next < chunks)
            readStatus = readBatch(buffers[1 - current], next, &readError);
        const int64_t failed = opener.finish();
        // The batch before could not be written, or the run was cancelled.
        if (status != Status::Ok)
            break;
        if (failed < count) {
            // The files that hold the chunk's first and last byte.
            const int64_t firstSlice = info.firstFileLength - info.stubLength - info.headerLength;
            const int64_t at = (index + failed) * static_cast<int64_t>(whole);
            const auto fileOf = [&](int64_t offset) {
                return offset < firstSlice ? 0 : 1 + (offset - firstSlice) / info.firstFileLength;
            };
            const int64_t first = fileOf(at);
            const int64_t last = fileOf(at + static_cast<int64_t>(cipherLength(info, index + failed, chunks)) - 1);
            char name[io::PathCapacity];
            stream.shownName(first, name);
            if (first == last) {
                status = fail(error, Status::Damaged, "%s is damaged: its encrypted data does not authenticate", name);
            } else {
                char other[io::PathCapacity];
                stream.shownName(last, other);
                status = fail(error, Status::Damaged,
                              "%s or %s is damaged: the encrypted data they share does not authenticate", name, other);
            }
            break;
        }
        if (readStatus != Status::Ok) {
            *error = readError;
            status = readStatus;
            break;
        }
        // Each chunk's plaintext moved down over the tags before it.
        uint8_t* const opened = buffers[current];
        size_t cipherAt = 0;
        for (int64_t i = 0; i < count; ++i) {
            const size_t cipher = cipherLength(info, index + i, chunks);
            size_t plain = cipher - sealed::TagLength;
            const uint8_t* from = opened + cipherAt;
            if (index + i == 0) {
                from += reader->recordLength;
                plain -= reader->recordLength;
            }
            memmove(opened + written, from, plain);
            written += plain;
            cipherAt += cipher;
        }
        current = 1 - current;
        index = next;
    }
    if (status == Status::Ok && written > 0)
        status = writeBatch(buffers[1 - current], written);
    wipeSecret(data, 2 * span + Page);
    free(data);
    // Every chunk opened, so the record was written with them: a size that
    // disagrees was sealed so by whoever had the key.
    if (status == Status::Ok && done != info.fileSize)
        status = fail(error, Status::Damaged, "%s is damaged or forged: its sealed size does not match its data",
                      fileNameOf(info.path));
    return status;
}

}  // namespace farrowdeck::reader::detail
