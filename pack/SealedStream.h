#pragma once
// The writer's side of an encrypted set (docs/encrypted-sets.md): the
// sealed header, and the seal stage of the payload path: the sealed stream
// made from the bytes of the stage before it as the run asks for them.

#include <cstdint>
#include <memory>
#include <string>

#include "format/Sealed.h"
#include "pack/PayloadSource.h"

namespace farrowdeck {

// The length of the sealed stream for a source of `fileSize` bytes whose
// name splits into these parts; raises PackError when it would overflow.
std::int64_t sealedStreamLength(std::int64_t fileSize, const std::string& baseName, const std::string& extension);

class SealedStream final : public PayloadSource {
public:
    // Seals what `plain` gives: the file of `fileSize` bytes, the size
    // the record holds. Derives the key
    // (scrypt: this takes a while and ~128 MiB) with a fresh random salt.
    // Raises PackError when no random bytes or no memory can be had, or
    // the name does not fit.
    SealedStream(PayloadSource& plain, std::int64_t fileSize,
                 const std::string& baseName, const std::string& extension, const std::string& password,
                 std::int32_t partFileCount,
                 std::uint8_t logN = format::sealed::DefaultLogN);
    ~SealedStream();
    SealedStream(const SealedStream&) = delete;
    SealedStream& operator=(const SealedStream&) = delete;

    // The header's bytes, to be written after the stub.
    const std::uint8_t* header() const { return m_header; }

    std::size_t pull(std::uint8_t* out, std::size_t max) override;
    bool more() override;
    std::int64_t length() const override { return m_length; }

private:
    void sealNextChunk();

    PayloadSource& m_plain;
    std::uint8_t m_header[format::sealed::HeaderLength] = {};
    std::uint8_t m_key[crypto::KeyLength] = {};
    std::size_t m_chunkSize = 0;
    std::int64_t m_length = UnknownLength;  // the stream's, when the plaintext's is known
    bool m_sealedLast = false;  // the chunk in m_chunk is the last
    std::uint64_t m_chunkIndex = 0;
    std::unique_ptr<std::uint8_t[]> m_chunk;  // one sealed chunk and its tag
    std::size_t m_chunkLength = 0;            // bytes of m_chunk in use
    std::size_t m_chunkRead = 0;              // bytes of it handed out
    std::size_t m_recordLength = 0;           // the record, still to go first
    std::uint8_t m_record[format::sealed::MaxRecordLength] = {};
};

}  // namespace farrowdeck
