#pragma once
// The writer's side of an encrypted set (docs/encrypted-sets.md): the
// sealed header, and the sealed stream made from the source as the run asks
// for its bytes.

#include <cstdint>
#include <memory>
#include <string>

#include "format/Sealed.h"
#include "platform/File.h"

namespace farrowdeck {

// The length of the sealed stream for a source of `fileSize` bytes whose
// name splits into these parts; raises PackError when it would overflow.
std::int64_t sealedStreamLength(std::int64_t fileSize, const std::string& baseName, const std::string& extension);

class SealedStream {
public:
    // Derives the key (scrypt: this takes a while and ~128 MiB) with a fresh
    // random salt. Raises PackError when no random bytes or no memory
    // can be had, or the name does not fit.
    SealedStream(platform::File& source, const std::string& sourcePath, std::int64_t fileSize,
                 const std::string& baseName, const std::string& extension, const std::string& password,
                 std::int32_t partFileCount,
                 std::uint8_t logN = format::sealed::DefaultLogN);
    ~SealedStream();
    SealedStream(const SealedStream&) = delete;
    SealedStream& operator=(const SealedStream&) = delete;

    // The header's bytes, to be written after the stub.
    const std::uint8_t* header() const { return m_header; }

    // Fills `out` with the next `count` bytes of the stream. Raises
    // PackError when the source cannot be read or is shorter than it was.
    void read(std::uint8_t* out, std::size_t count);

private:
    void sealNextChunk();

    platform::File& m_source;
    std::string m_sourcePath;
    std::uint8_t m_header[format::sealed::HeaderLength] = {};
    std::uint8_t m_key[crypto::KeyLength] = {};
    std::size_t m_chunkSize = 0;
    std::int64_t m_plainLeft = 0;  // plaintext bytes not sealed yet
    std::uint64_t m_chunkIndex = 0;
    std::unique_ptr<std::uint8_t[]> m_chunk;  // one sealed chunk and its tag
    std::size_t m_chunkLength = 0;            // bytes of m_chunk in use
    std::size_t m_chunkRead = 0;              // bytes of it handed out
    std::size_t m_recordLength = 0;           // the record, still to go first
    std::uint8_t m_record[format::sealed::MaxRecordLength] = {};
};

}  // namespace farrowdeck
