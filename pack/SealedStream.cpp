#include "pack/SealedStream.h"

#include <algorithm>
#include <cstring>

#include "format/Conventions.h"
#include "pack/PackError.h"
#include "platform/Random.h"
#include "support/Crypto.h"

namespace farrowdeck {

namespace sealed = format::sealed;

std::int64_t sealedStreamLength(std::int64_t fileSize, const std::string& baseName, const std::string& extension)
{
    const auto record = static_cast<std::int64_t>(sealed::recordLength(baseName.size(), extension.size()));
    const std::int64_t length = fileSize > INT64_MAX - record
                                    ? -1
                                    : sealed::streamLength(fileSize + record, std::size_t(1) << sealed::DefaultChunkLog);
    if (length < 0)
        throw PackError("The file is too large to be encrypted");
    return length;
}

SealedStream::SealedStream(PayloadSource& plain, std::int64_t fileSize,
                           const std::string& baseName, const std::string& extension, const std::string& password,
                           std::int32_t partFileCount, std::uint8_t logN)
    : m_plain(plain)
{
    if (password.empty())
        throw PackError("An encrypted set needs a password");
    if (password.size() > format::MaxPasswordLength)
        throw PackError(format::PasswordTooLong);
    if (baseName.size() > format::MaxShortString || extension.size() > format::MaxShortString)
        throw PackError("The file name is longer than 255 bytes");
    sealed::SealedHeader header;
    header.logN = logN;
    header.partFileCount = partFileCount;
    if (!platform::randomBytes(header.salt, sizeof header.salt))
        throw PackError("Cannot encrypt: the system gives no random bytes");
    sealed::writeHeader(header, m_header);
    switch (sealed::deriveKey(header, reinterpret_cast<const std::uint8_t*>(password.data()), password.size(),
                              m_key)) {
    case crypto::KdfResult::Ok:
        break;
    case crypto::KdfResult::OutOfMemory:
        throw PackError("Cannot encrypt: not enough memory for the key derivation");
    case crypto::KdfResult::BadParameters:
        throw PackError("Cannot encrypt: bad key derivation parameters");
    }
    m_chunkSize = sealed::chunkSize(header);
    m_chunk = std::make_unique<std::uint8_t[]>(m_chunkSize + sealed::TagLength);
    m_recordLength = sealed::writeRecord(
        m_record, static_cast<std::uint64_t>(fileSize), reinterpret_cast<const std::uint8_t*>(baseName.data()),
        baseName.size(), reinterpret_cast<const std::uint8_t*>(extension.data()), extension.size());
    const std::int64_t plainLength = plain.length();
    if (plainLength != UnknownLength)
        m_length = sealed::streamLength(plainLength + static_cast<std::int64_t>(m_recordLength), m_chunkSize);
}

SealedStream::~SealedStream()
{
    wipeSecret(m_key, sizeof m_key);
    if (m_chunk)
        wipeSecret(m_chunk.get(), m_chunkSize + sealed::TagLength);
}

// A chunk is the last when the stage before has nothing after it: the
// stream's end needs no length known in advance.
void SealedStream::sealNextChunk()
{
    std::size_t filled = 0;
    if (m_recordLength > 0) {
        std::memcpy(m_chunk.get(), m_record, m_recordLength);
        filled = m_recordLength;
        m_recordLength = 0;
    }
    while (filled < m_chunkSize) {
        const std::size_t got = m_plain.pull(m_chunk.get() + filled, m_chunkSize - filled);
        if (got == 0)
            break;
        filled += got;
    }
    // A chunk of a tag alone would end the stream where no reader takes it.
    if (filled == 0)
        throw PackError("The payload ended before the stage ahead of the seal said it would");
    m_sealedLast = filled < m_chunkSize || !m_plain.more();
    std::uint8_t nonce[crypto::NonceLength];
    sealed::chunkNonce(m_chunkIndex++, m_sealedLast, nonce);
    crypto::seal(m_key, nonce, m_header, sizeof m_header, m_chunk.get(), filled, m_chunk.get(),
                 m_chunk.get() + filled);
    m_chunkLength = filled + sealed::TagLength;
    m_chunkRead = 0;
}

std::size_t SealedStream::pull(std::uint8_t* out, std::size_t max)
{
    if (m_chunkRead == m_chunkLength) {
        if (m_sealedLast || max == 0)
            return 0;
        sealNextChunk();
    }
    const std::size_t piece = std::min(max, m_chunkLength - m_chunkRead);
    std::memcpy(out, m_chunk.get() + m_chunkRead, piece);
    m_chunkRead += piece;
    return piece;
}

bool SealedStream::more()
{
    return m_chunkRead < m_chunkLength || !m_sealedLast;
}

}  // namespace farrowdeck
