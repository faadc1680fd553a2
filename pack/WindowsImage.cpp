#include "pack/WindowsImage.h"

#include <cstring>
#include <memory>
#include <new>

#include "format/Header.h"
#include "pack/PackError.h"
#include "support/LittleEndian.h"

namespace farrowdeck {
namespace {

// The PE headers store their numbers little-endian.
using le::load;
using le::store;

}  // namespace

bool WindowsImage::markStub(std::uint8_t* head, std::size_t count, std::int64_t packedLength)
{
    using namespace format::pe;
    if (count < DosHeaderSize || head[0] != 'M' || head[1] != 'Z')
        return false;
    const std::uint64_t peOffset = load(head + PeOffsetAt, 4);
    const std::uint64_t optional = peOffset + OptionalHeaderAt;
    if (peOffset < DosHeaderSize || optional + ChecksumAt + 4 > count || std::memcmp(head + peOffset, "PE\0\0", 4) != 0)
        return false;
    std::uint8_t* record = head + PackedLengthAt;
    for (std::size_t i = 0; i < PackedLengthRecordSize; ++i) {
        if (record[i] != 0)
            return false;
    }
    std::memcpy(record, PackedLengthMark, sizeof PackedLengthMark);
    store(record + sizeof PackedLengthMark, static_cast<std::uint64_t>(packedLength), 8);
    store(head + optional + ChecksumAt, 0, 4);
    m_checksumAt = static_cast<std::int64_t>(optional + ChecksumAt);
    m_headersLength = static_cast<std::int64_t>(load(head + optional + 60, 4));
    return true;
}

void WindowsImage::writeChecksum(platform::File& file0) const
{
    std::uint8_t bytes[4];
    store(bytes, m_checksum.finish(), 4);
    std::error_code error;
    if (m_checksumAt < 0 || !file0.seekTo(m_checksumAt, error) || !file0.write(bytes, sizeof bytes, error) ||
        !file0.seekToEnd(error))
        throw PackError("Fatal error, cannot write file (" + error.message() + ")");
}

std::optional<Digest> digestOfFile(const std::string& path, const std::string& shownPath, const ReadStep& step)
{
    std::error_code error;
    platform::File file = platform::File::openRead(path, error);
    const std::int64_t total = file.isOpen() ? file.size(error) : -1;
    if (!file.isOpen() || total < 0)
        throw PackError("Cannot read " + shownPath + " (" + error.message() + ")");
    struct Hasher {
        digest::Hasher* hasher = digest::createHasher();
        ~Hasher() { digest::destroyHasher(hasher); }
    } running;
    if (!running.hasher)
        throw std::bad_alloc();
    const auto buffer = std::make_unique<std::uint8_t[]>(format::CopyBlockSize);
    for (std::int64_t done = 0;;) {
        if (step && !step(done, total))
            return std::nullopt;
        const std::int64_t got = file.read(buffer.get(), format::CopyBlockSize, error);
        if (got < 0)
            throw PackError("Cannot read " + shownPath + " (" + error.message() + ")");
        if (got == 0)
            break;
        digest::addBytes(running.hasher, buffer.get(), static_cast<std::size_t>(got));
        done += got;
    }
    Digest digest{};
    digest::finishDigest(running.hasher, digest.data());
    return digest;
}

}  // namespace farrowdeck
