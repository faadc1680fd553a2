// An encrypted set's sealed stream (format/Sealed.h): the password against
// the first chunk, then every chunk in order. Built into both stubs too: C
// headers only, no exceptions, the system through platform/SetIo.h.

#include "read/SealedData.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "read/Messages.h"
#include "read/Scan.h"
#include "read/Stages.h"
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
        int64_t length = 0;
        if (openPart(m_info, next, &m_part, &length, error) != Status::Ok)
            return false;
        m_index = next;
        m_offset = 0;
        m_left = length;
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

namespace {

// The chunk key into reader->key: the one derived ahead from the same
// password, else derived now.
Status deriveChunkKey(SetReader* reader, const uint8_t* password, size_t length, ReadError* error)
{
    const SetInfo& info = reader->info;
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
        return fail(error, Status::Damaged, "%s is damaged: its key derivation parameters are out of range",
                    fileNameOf(info.path));
    }
    return Status::Ok;
}

// What the first chunk's record tells: the file's size and name.
void takeRecord(SetInfo* info, const sealed::Record& record)
{
    info->fileSize = static_cast<int64_t>(record.fileSize);
    memcpy(info->header.baseName.bytes, record.baseName.bytes, record.baseName.length);
    info->header.baseName.length = record.baseName.length;
    memcpy(info->header.extension.bytes, record.extension.bytes, record.extension.length);
    info->header.extension.length = record.extension.length;
    memcpy(info->name, record.baseName.bytes, record.baseName.length);
    memcpy(info->name + record.baseName.length, record.extension.bytes, record.extension.length);
    info->nameLength = static_cast<size_t>(record.baseName.length) + record.extension.length;
    info->name[info->nameLength] = '\0';
}

}  // namespace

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

    if (deriveChunkKey(reader, password, length, error) != Status::Ok)
        return error->status;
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
    // The same zeros its initialisers give, which the compiler then leaves
    // out: alone, they are copied from a 528-byte image of zeros that the
    // stubs would carry.
    memset(static_cast<void*>(&record), 0, sizeof record);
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
    takeRecord(&info, record);
    reader->recordLength = record.length;
    info.unlocked = true;
    return Status::Ok;
}

BatchOpener::~BatchOpener()
{
    if (!m_started)
        return;
    __atomic_store_n(&m_quit, true, __ATOMIC_RELEASE);
    bump();
    io::joinThread(m_thread);
}

void BatchOpener::start(const SetReader* reader, const uint8_t* header, int64_t chunks, size_t whole,
                        size_t lastLength)
{
    m_reader = reader;
    m_header = header;
    m_chunks = chunks;
    m_whole = whole;
    m_lastLength = lastLength;
    // A stream of one chunk has nothing to share.
    m_started = chunks > 1 && io::startThread(helperMain, this, 64 * 1024, &m_thread);
}

void BatchOpener::post(uint8_t* data, int64_t index, int64_t count)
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

int64_t BatchOpener::finish()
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

// Takes chunks until none is left. Every chunk before the first that
// fails is opened by one of the two; those after it need not be.
void BatchOpener::openTaken()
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

void* BatchOpener::helperMain(void* self)
{
    static_cast<BatchOpener*>(self)->help();
    return nullptr;
}

void BatchOpener::help()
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

void BatchOpener::bump()
{
    m_changes.notify();
}

OpenChunks::~OpenChunks()
{
    if (m_memory) {
        wipeSecret(m_memory, m_memorySize);
        free(m_memory);
    }
}

Status OpenChunks::init(SetReader* reader, Flow* flow, ReadError* error)
{
    m_reader = reader;
    m_flow = flow;
    const SetInfo& info = reader->info;
    if (!info.unlocked)
        return fail(error, Status::WrongPassword, "A password is needed");
    const size_t chunk = sealed::chunkSize(info.sealed);
    m_whole = chunk + sealed::TagLength;
    m_chunks = sealed::chunkCount(info.payloadSize, chunk);
    // Several chunks per batch: batches big enough that the two threads
    // opening them rarely wait, and longer than one of the loop's buffers
    // (see batchCount).
    m_batch = chunk >= (size_t(4) << 20) ? 1 : (size_t(4) << 20) / chunk;
    // Each batch starts a page: the system copies whole pages out of them
    // faster.
    constexpr size_t Page = 4096;
    const size_t span = ((2 * m_batch - 1) * m_whole + Page - 1) / Page * Page;
    m_memorySize = 2 * span + Page;
    m_memory = static_cast<uint8_t*>(malloc(m_memorySize));
    if (!m_memory)
        return fail(error, Status::Io, "Cannot read %s: out of memory", fileNameOf(info.path));
    m_buffers[0] = m_memory + (Page - reinterpret_cast<uintptr_t>(m_memory) % Page) % Page;
    m_buffers[1] = m_buffers[0] + span;
    headerBytes(info, m_header);
    m_opener.start(reader, m_header, m_chunks, m_whole, m_chunks > 0 ? cipherLength(info, m_chunks - 1, m_chunks) : 0);
    return Status::Ok;
}

// The chunks of the batch that starts at chunk `index`: m_batch, and the
// stream's last batch takes the rest with it, so that no batch but a
// stream's only one is shorter than a loop's buffer and a push completes
// one batch at most.
int64_t OpenChunks::batchCount(int64_t index) const
{
    const int64_t left = m_chunks - index;
    return left < 2 * static_cast<int64_t>(m_batch) ? left : static_cast<int64_t>(m_batch);
}

// The ciphertext length of the batch that starts at chunk `index`.
size_t OpenChunks::batchCipher(int64_t index) const
{
    const int64_t count = batchCount(index);
    size_t total = 0;
    for (int64_t i = 0; i < count; ++i)
        total += cipherLength(m_reader->info, index + i, m_chunks);
    return total;
}

Status OpenChunks::push(Piece& piece, ReadError* error)
{
    const uint8_t* from = piece.data;
    size_t left = piece.size;
    piece.size = 0;
    while (left > 0) {
        if (m_index >= m_chunks) {
            char name[io::PathCapacity];
            shownFileName(m_reader->info, m_reader->info.fileCount - 1, name, io::PathCapacity);
            return fail(error, Status::Damaged, "%s is damaged: its encrypted data is longer than its chunks", name);
        }
        // The batch about to be gathered here may still be on its way to
        // the sink.
        if (m_filled == 0 && m_carriedBy[m_current] >= 0) {
            if (!m_flow->waitWritten(m_carriedBy[m_current]))
                return fail(error, Status::Cancelled, "Cancelled; nothing was written");
            m_carriedBy[m_current] = -1;
        }
        const size_t total = batchCipher(m_index);
        const size_t take = left < total - m_filled ? left : total - m_filled;
        memcpy(m_buffers[m_current] + m_filled, from, take);
        m_filled += take;
        from += take;
        left -= take;
        if (m_filled == total) {
            if (piece.size > 0)  // a second batch in one push: the loop's buffers outgrew a batch
                return fail(error, Status::Io, "Cannot read the set: a batch of chunks is too small");
            const Status status = openBatch(piece, error);
            if (status != Status::Ok)
                return status;
        }
    }
    return Status::Ok;
}

// Opens the gathered batch and leaves its plaintext in `piece`, each
// chunk's moved down over the tags before it.
Status OpenChunks::openBatch(Piece& piece, ReadError* error)
{
    const SetInfo& info = m_reader->info;
    const int64_t count = batchCount(m_index);
    uint8_t* const data = m_buffers[m_current];
    m_opener.post(data, m_index, count);
    const int64_t failed = m_opener.finish();
    if (failed < count)
        return damagedChunk(m_index + failed, error);
    size_t plainAt = 0;
    size_t cipherAt = 0;
    for (int64_t i = 0; i < count; ++i) {
        const size_t cipher = cipherLength(info, m_index + i, m_chunks);
        size_t plain = cipher - sealed::TagLength;
        const uint8_t* chunk = data + cipherAt;
        if (m_index + i == 0) {
            chunk += m_reader->recordLength;
            plain -= m_reader->recordLength;
        }
        memmove(data + plainAt, chunk, plain);
        plainAt += plain;
        cipherAt += cipher;
    }
    piece.data = data;
    piece.size = plainAt;
    m_carriedBy[m_current] = piece.sequence;
    m_written += static_cast<int64_t>(plainAt);
    m_index += count;
    m_filled = 0;
    m_current = 1 - m_current;
    return Status::Ok;
}

// Names the files that hold the failing chunk's first and last byte.
Status OpenChunks::damagedChunk(int64_t index, ReadError* error)
{
    const SetInfo& info = m_reader->info;
    const int64_t firstSlice = info.firstFileLength - info.stubLength - info.headerLength;
    const int64_t at = index * static_cast<int64_t>(m_whole);
    const auto fileOf = [&](int64_t offset) {
        return offset < firstSlice ? 0 : 1 + (offset - firstSlice) / info.firstFileLength;
    };
    const int64_t first = fileOf(at);
    const int64_t last = fileOf(at + static_cast<int64_t>(cipherLength(info, index, m_chunks)) - 1);
    char name[io::PathCapacity];
    shownFileName(info, first, name, io::PathCapacity);
    if (first == last)
        return fail(error, Status::Damaged, "%s is damaged: its encrypted data does not authenticate", name);
    char other[io::PathCapacity];
    shownFileName(info, last, other, io::PathCapacity);
    return fail(error, Status::Damaged, "%s or %s is damaged: the encrypted data they share does not authenticate",
                name, other);
}

Status OpenChunks::finish(Piece& piece, ReadError* error)
{
    const SetInfo& info = m_reader->info;
    piece.size = 0;
    if (m_index < m_chunks) {
        char name[io::PathCapacity];
        shownFileName(info, info.fileCount - 1, name, io::PathCapacity);
        return fail(error, Status::Damaged, "%s is damaged: the encrypted data ends early", name);
    }
    // Every chunk opened, so the record was written with them: a size that
    // disagrees was sealed so by whoever had the key.
    if (m_written != info.fileSize)
        return fail(error, Status::Damaged, "%s is damaged or forged: its sealed size does not match its data",
                    fileNameOf(info.path));
    return Status::Ok;
}

}  // namespace farrowdeck::reader::detail
