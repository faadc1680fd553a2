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

    void shownName(int64_t index, char* out)
    {
        char path[io::PathCapacity];
        const char* name = fileNameOf(m_info.path);
        if (index > 0 && partPath(m_info, index, path))
            name = fileNameOf(path);
        printableBytes(name, strlen(name), out, io::PathCapacity);
    }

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
        m_part = io::openRead(path);
        if (m_part == io::NoFile) {
            fail(error, io::isMissing(io::lastError()) ? Status::Damaged : Status::Io, "Cannot read %s: %s", name,
                 Reason().text);
            return false;
        }
        // Every part but the last is P bytes; the last holds the rest of
        // what the check measured. Anything else changed since the check.
        const bool last = next == m_info.fileCount - 1;
        const int64_t firstSlice = m_info.firstFileLength - m_info.stubLength - m_info.headerLength;
        const int64_t expected =
            last ? m_info.payloadSize - firstSlice - (next - 1) * m_info.firstFileLength : m_info.firstFileLength;
        io::Entry entry;
        if (!io::statFile(m_part, &entry)) {
            fail(error, Status::Io, "Cannot read %s: %s", name, Reason().text);
            return false;
        }
        if (entry.length != expected) {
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

// Opens a batch of chunks on two threads: a helper opens the later half
// while the calling thread opens the earlier one. The chunks are
// independent, and opening them is most of a rebuild's work. Without a
// helper thread the calling thread opens them all.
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

    // Opens chunks index .. index + count - 1 of the stream, stored one
    // after another (each but the stream's last `whole` bytes) from `data`,
    // in place. The position in the batch of the first that fails to open,
    // or `count` when all open.
    int64_t open(uint8_t* data, int64_t index, int64_t count)
    {
        if (!m_started || count < 2)
            return openRange(data, index, 0, count);
        const int64_t half = count / 2;
        m_data = data;
        m_index = index;
        m_from = half;
        m_to = count;
        const uint32_t job = m_posted + 1;
        __atomic_store_n(&m_posted, job, __ATOMIC_RELEASE);
        bump();
        const int64_t failed = openRange(data, index, 0, half);
        // The helper's half is waited for even when this half failed: the
        // batch's memory must not be reused under it.
        for (;;) {
            const uint32_t seen = __atomic_load_n(&m_epoch, __ATOMIC_ACQUIRE);
            if (__atomic_load_n(&m_done, __ATOMIC_ACQUIRE) == job)
                break;
            io::waitWhile(&m_epoch, seen);
        }
        return failed < half ? failed : m_failed;
    }

private:
    int64_t openRange(uint8_t* data, int64_t index, int64_t from, int64_t to) const
    {
        for (int64_t i = from; i < to; ++i) {
            const size_t cipher = index + i + 1 < m_chunks ? m_whole : m_lastLength;
            if (!openChunk(m_reader, m_header, index + i, m_chunks, data + i * static_cast<int64_t>(m_whole), cipher))
                return i;
        }
        return to;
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
            const uint32_t seen = __atomic_load_n(&m_epoch, __ATOMIC_ACQUIRE);
            if (__atomic_load_n(&m_quit, __ATOMIC_ACQUIRE))
                return;
            const uint32_t posted = __atomic_load_n(&m_posted, __ATOMIC_ACQUIRE);
            if (posted == done) {
                io::waitWhile(&m_epoch, seen);
                continue;
            }
            m_failed = openRange(m_data, m_index, m_from, m_to);
            done = posted;
            __atomic_store_n(&m_done, done, __ATOMIC_RELEASE);
            bump();
        }
    }

    void bump()
    {
        __atomic_add_fetch(&m_epoch, 1, __ATOMIC_ACQ_REL);
        io::wakeAll(&m_epoch);
    }

    const SetReader* m_reader;
    const uint8_t* m_header;
    int64_t m_chunks;
    size_t m_whole;
    size_t m_lastLength;
    io::Thread m_thread = 0;
    bool m_started = false;
    // Every change bumps the epoch and wakes the other side.
    uint32_t m_epoch = 0;
    bool m_quit = false;
    // The helper's job, set before m_posted is bumped; its result, set
    // before m_done is.
    uint8_t* m_data = nullptr;
    int64_t m_index = 0;
    int64_t m_from = 0;
    int64_t m_to = 0;
    int64_t m_failed = 0;
    uint32_t m_posted = 0;
    uint32_t m_done = 0;
};

}  // namespace

Status unlockSealed(SetReader* reader, const uint8_t* password, size_t length, ReadError* error)
{
    SetInfo& info = reader->info;
    const char* name = fileNameOf(info.path);
    if (info.unlocked)
        crypto::wipe(reader->key, sizeof reader->key);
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

    switch (sealed::deriveKey(info.sealed, password, length, reader->key)) {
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
    crypto::wipe(data, cipher);
    free(data);
    if (status != Status::Ok) {
        crypto::wipe(reader->key, sizeof reader->key);
        return status;
    }
    if (!opened) {
        crypto::wipe(reader->key, sizeof reader->key);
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
        crypto::wipe(reader->key, sizeof reader->key);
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
    // Several chunks per read and write: fewer system calls, and halves
    // big enough that two threads opening them rarely wait for each other.
    const size_t batch = chunk >= (size_t(4) << 20) ? 1 : (size_t(4) << 20) / chunk;
    auto* data = static_cast<uint8_t*>(malloc(batch * whole));
    if (!data)
        return fail(error, Status::Io, "Cannot read %s: out of memory", fileNameOf(info.path));
    uint8_t header[sealed::HeaderLength];
    headerBytes(info, header);
    StreamFiles stream(reader);
    Status status = Status::Ok;
    int64_t done = 0;
    // Idle between batches, so the buffer may go before the helper does.
    BatchOpener opener(reader, header, chunks, whole, chunks > 0 ? cipherLength(info, chunks - 1, chunks) : 0);
    for (int64_t index = 0; status == Status::Ok && index < chunks;) {
        const int64_t count = chunks - index < static_cast<int64_t>(batch) ? chunks - index : static_cast<int64_t>(batch);
        size_t cipherTotal = 0;
        for (int64_t i = 0; i < count; ++i)
            cipherTotal += cipherLength(info, index + i, chunks);
        status = stream.read(data, cipherTotal, error);
        if (status != Status::Ok)
            break;
        const int64_t failed = opener.open(data, index, count);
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
        // Each chunk's plaintext moved down over the tags before it.
        size_t plainAt = 0;
        size_t cipherAt = 0;
        for (int64_t i = 0; i < count; ++i) {
            const size_t cipher = cipherLength(info, index + i, chunks);
            size_t plain = cipher - sealed::TagLength;
            const uint8_t* from = data + cipherAt;
            if (index + i == 0) {
                from += reader->recordLength;
                plain -= reader->recordLength;
            }
            memmove(data + plainAt, from, plain);
            plainAt += plain;
            cipherAt += cipher;
        }
        if (out != io::NoFile && plainAt > 0 && !io::writeAll(out, data, plainAt)) {
            status = fail(error, Status::Io, "Cannot write %s: %s", outName, Reason().text);
            break;
        }
        done += static_cast<int64_t>(plainAt);
        index += count;
        if (progress && !progress(progressContext, done, info.fileSize))
            status = fail(error, Status::Cancelled, "Cancelled; nothing was written");
    }
    crypto::wipe(data, batch * whole);
    free(data);
    // Every chunk opened, so the record was written with them: a size that
    // disagrees was sealed so by whoever had the key.
    if (status == Status::Ok && done != info.fileSize)
        status = fail(error, Status::Damaged, "%s is damaged or forged: its sealed size does not match its data",
                      fileNameOf(info.path));
    return status;
}

}  // namespace farrowdeck::reader::detail
