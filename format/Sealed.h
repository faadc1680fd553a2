#pragma once
// The encrypted set's layout (docs/encrypted-sets.md): one definition for
// the writer, the stubs and the command line. C headers only, no throwing.
//
// File 0 of an encrypted set is: the stub (S bytes), the 64-byte sealed
// header below, then slice 0 of the sealed stream. Part files hold further
// slices, exactly as a classic set's payload is sliced (format/Header.h's
// geometry, with the sealed stream's length for the payload's).
//
// The sealed stream is the plaintext (a record of the file's size and name,
// then the file's bytes) cut into chunks of ChunkSize bytes, each sealed
// with ChaCha20-Poly1305 under a key derived from the password, its nonce
// the chunk's number and a flag on the last chunk, the header bytes as
// associated data. Every chunk's ciphertext is followed by its tag.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "format/Header.h"
#include "support/Crypto.h"
#include "support/LittleEndian.h"

namespace farrowdeck::format::sealed {

// The first four bytes read as a classic header's part count are below -1,
// so a reader of classic sets only refuses an encrypted one as damaged.
inline constexpr uint8_t Magic[8] = {'F', 'D', 'E', 0xAE, '\r', '\n', 0x1A, '\n'};
inline constexpr uint8_t Version = 1;
inline constexpr uint8_t KdfScrypt = 1;
inline constexpr size_t HeaderLength = 64;
inline constexpr size_t SaltLength = 32;

// What this version writes: scrypt with N = 2^17, r = 8, p = 1 (128 MiB),
// chunks of 64 KiB.
inline constexpr uint8_t DefaultLogN = 17;
inline constexpr uint32_t DefaultR = 8;
inline constexpr uint32_t DefaultP = 1;
inline constexpr uint8_t DefaultChunkLog = 16;

// Stored parameters beyond these are refused: a damaged or hostile header
// must not make a reader allocate without bound or work for hours.
inline constexpr uint64_t MaxKdfMemory = uint64_t(1) << 30;
inline constexpr uint64_t MaxKdfWork = uint64_t(1) << 26;  // n * r * p
inline constexpr uint8_t MinChunkLog = 10;
inline constexpr uint8_t MaxChunkLog = 20;
inline constexpr size_t MaxChunkSize = size_t(1) << MaxChunkLog;

inline constexpr size_t TagLength = crypto::TagLength;

// The first bytes of the plaintext: the file's size (8 bytes), its base
// name and its extension as short strings (format/Header.h).
inline constexpr size_t MinRecordLength = 8 + 2;
inline constexpr size_t MaxRecordLength = MinRecordLength + 2 * MaxShortString;

// The info string that turns the scrypt output into the chunks' key.
inline constexpr char ChunkKeyInfo[] = "farrowdeck sealed chunks v1";

struct SealedHeader {
    uint8_t version = Version;
    uint8_t kdf = KdfScrypt;
    uint8_t logN = DefaultLogN;
    uint8_t chunkLog = DefaultChunkLog;
    uint32_t r = DefaultR;
    uint32_t p = DefaultP;
    int32_t partFileCount = 0;  // as the classic header's: -1 in crypt-only mode
    uint8_t salt[SaltLength] = {};
};

inline size_t chunkSize(const SealedHeader& header) { return size_t(1) << header.chunkLog; }

// Writes the HeaderLength bytes of `header` to `out`.
inline void writeHeader(const SealedHeader& header, uint8_t* out)
{
    memset(out, 0, HeaderLength);
    memcpy(out, Magic, sizeof Magic);
    out[8] = header.version;
    out[9] = header.kdf;
    out[10] = header.logN;
    out[11] = header.chunkLog;
    le::store32(out + 12, header.r);
    le::store32(out + 16, header.p);
    le::store32(out + 20, static_cast<uint32_t>(header.partFileCount));
    memcpy(out + 24, header.salt, SaltLength);
    // 56..63 stay zero in this version.
}

// True when `bytes` start with the encrypted set's magic.
inline bool hasMagic(const uint8_t* bytes, size_t length)
{
    return length >= sizeof Magic && memcmp(bytes, Magic, sizeof Magic) == 0;
}

enum class HeaderStatus {
    Ok,
    Truncated,         // the file ends inside the header
    Unsupported,       // a version, key derivation or field this reader does not know
    BadParameters,     // key derivation or chunk parameters out of range
    BadPartFileCount,  // below -1
};

// Parses the header from untrusted bytes that start with the magic.
inline HeaderStatus parseHeader(const uint8_t* data, size_t length, SealedHeader* header)
{
    if (length < HeaderLength)
        return HeaderStatus::Truncated;
    header->version = data[8];
    header->kdf = data[9];
    header->logN = data[10];
    header->chunkLog = data[11];
    header->r = le::load32(data + 12);
    header->p = le::load32(data + 16);
    header->partFileCount = static_cast<int32_t>(le::load32(data + 20));
    memcpy(header->salt, data + 24, SaltLength);
    if (header->version != Version || header->kdf != KdfScrypt)
        return HeaderStatus::Unsupported;
    for (size_t i = 56; i < HeaderLength; ++i)
        if (data[i] != 0)
            return HeaderStatus::Unsupported;
    if (header->partFileCount < CryptOnlyPartFileCount)
        return HeaderStatus::BadPartFileCount;
    if (header->chunkLog < MinChunkLog || header->chunkLog > MaxChunkLog)
        return HeaderStatus::BadParameters;
    if (header->logN < 1 || header->logN > 62 || header->r == 0 || header->p == 0)
        return HeaderStatus::BadParameters;
    const uint64_t n = uint64_t(1) << header->logN;
    const uint64_t rp = uint64_t(header->r) * header->p;
    if (rp > MaxKdfWork || n > MaxKdfWork / rp)
        return HeaderStatus::BadParameters;
    const size_t memory = crypto::scryptMemory(n, header->r, header->p);
    if (memory == 0 || memory > MaxKdfMemory)
        return HeaderStatus::BadParameters;
    return HeaderStatus::Ok;
}

// ---- The sealed stream ------------------------------------------------------

// The length of the plaintext record for a name of these parts.
inline size_t recordLength(size_t baseNameLength, size_t extensionLength)
{
    return MinRecordLength + baseNameLength + extensionLength;
}

// Writes the record; returns its length.
inline size_t writeRecord(uint8_t* out, uint64_t fileSize, const uint8_t* baseName, size_t baseNameLength,
                          const uint8_t* extension, size_t extensionLength)
{
    le::store64(out, fileSize);
    size_t at = 8;
    out[at++] = static_cast<uint8_t>(baseNameLength);
    memcpy(out + at, baseName, baseNameLength);
    at += baseNameLength;
    out[at++] = static_cast<uint8_t>(extensionLength);
    memcpy(out + at, extension, extensionLength);
    return at + extensionLength;
}

struct Record {
    uint64_t fileSize = 0;
    ShortString baseName;
    ShortString extension;
    size_t length = 0;  // bytes the record takes
};

// Parses the record at the start of the first chunk's plaintext (`length`
// bytes of it); false when it does not fit.
inline bool parseRecord(const uint8_t* data, size_t length, Record* record)
{
    if (length < MinRecordLength)
        return false;
    record->fileSize = le::load64(data);
    size_t at = 8;
    ShortString* fields[] = {&record->baseName, &record->extension};
    for (ShortString* field : fields) {
        if (at >= length)
            return false;
        const size_t fieldLength = data[at++];
        if (length - at < fieldLength)
            return false;
        setShortString(*field, data + at, fieldLength);
        at += fieldLength;
    }
    record->length = at;
    return true;
}

// The sealed stream's length for `plainLength` bytes of plaintext (record
// and file): every chunk but the last holds chunkSize bytes, the last 1 to
// chunkSize, each followed by its tag. -1 on overflow.
inline int64_t streamLength(int64_t plainLength, size_t chunk)
{
    if (plainLength <= 0)
        return -1;
    const int64_t chunks = (plainLength + static_cast<int64_t>(chunk) - 1) / static_cast<int64_t>(chunk);
    if (chunks > (INT64_MAX - plainLength) / static_cast<int64_t>(TagLength))
        return -1;
    return plainLength + chunks * static_cast<int64_t>(TagLength);
}

// The number of chunks of a stream of `length` bytes, or -1 when no
// plaintext gives that length (the last chunk would hold no byte).
inline int64_t chunkCount(int64_t length, size_t chunk)
{
    const int64_t whole = static_cast<int64_t>(chunk + TagLength);
    if (length <= static_cast<int64_t>(TagLength))
        return -1;
    const int64_t chunks = (length + whole - 1) / whole;
    const int64_t last = length - (chunks - 1) * whole;
    return last > static_cast<int64_t>(TagLength) ? chunks : -1;
}

// Chunk `index`'s nonce: its number (8 bytes, little-endian), three zero
// bytes, then 1 on the last chunk and 0 on every other. A chunk moved,
// dropped or added, or a stream cut at a chunk's end, fails its tag.
inline void chunkNonce(uint64_t index, bool last, uint8_t* nonce)
{
    le::store64(nonce, index);
    nonce[8] = nonce[9] = nonce[10] = 0;
    nonce[11] = last ? 1 : 0;
}

// The chunks' key from the password: scrypt with the stored parameters and
// salt, then HKDF-SHA256 (no salt, ChunkKeyInfo). `key` takes KeyLength
// bytes.
inline crypto::KdfResult deriveKey(const SealedHeader& header, const uint8_t* password, size_t passwordLength,
                                   uint8_t* key)
{
    uint8_t master[crypto::KeyLength];
    const crypto::KdfResult result =
        crypto::scrypt(password, passwordLength, header.salt, SaltLength, uint64_t(1) << header.logN, header.r,
                       header.p, master, sizeof master);
    if (result == crypto::KdfResult::Ok)
        crypto::hkdf(master, sizeof master, nullptr, 0, reinterpret_cast<const uint8_t*>(ChunkKeyInfo),
                     sizeof ChunkKeyInfo - 1, key, crypto::KeyLength);
    wipeSecret(master, sizeof master);
    return result;
}

}  // namespace farrowdeck::format::sealed
