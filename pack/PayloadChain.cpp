#include "pack/PayloadChain.h"

#include <algorithm>
#include <limits>

#include "format/Conventions.h"
#include "format/Header.h"
#include "format/Keystream.h"
#include "pack/PackError.h"
#include "pack/SealedStream.h"
#include "support/PathPieces.h"
#include "support/Wipe.h"
#include "support/XorCore.h"

namespace farrowdeck {
namespace {

std::string withReason(const std::string& message, const std::error_code& error)
{
    return error ? message + " (" + error.message() + ")" : message;
}

std::vector<std::uint8_t> classicHeader(const SplitJob& job, const std::string& password)
{
    format::ArchiveHeader header;
    header.partFileCount = job.partCount - 1;
    const std::string extension = extensionPart(job.sourcePath);
    std::string scrambled = password;
    format::scramblePassword(reinterpret_cast<std::uint8_t*>(scrambled.data()), scrambled.size());
    if (!format::setShortString(header.extension, extension.data(), extension.size()))
        throw PackError("The file name's extension is longer than 255 bytes");
    const bool fits = format::setShortString(header.scrambledPassword, scrambled.data(), scrambled.size());
    wipeSecret(scrambled.data(), scrambled.size());
    if (!fits)
        throw PackError(format::PasswordTooLong);
    if (!format::setShortString(header.baseName, job.baseName.data(), job.baseName.size()))
        throw PackError("The file name is longer than 255 bytes");
    std::uint8_t bytes[format::MaxHeaderLength];
    const std::size_t length = format::writeHeader(header, bytes, sizeof bytes);
    return std::vector<std::uint8_t>(bytes, bytes + length);
}

// The chain grows at its end: the new stage pulls from the one before.
template <typename Stage>
Stage& append(PayloadChain& chain, std::unique_ptr<Stage> stage)
{
    Stage& added = *stage;
    chain.end = stage.get();
    chain.stages.push_back(std::move(stage));
    return added;
}

}  // namespace

FileSource::FileSource(const std::string& path, std::int64_t size) : m_path(path), m_size(size)
{
    std::error_code error;
    m_file = platform::File::openRegularRead(path, error);
    if (!m_file.isOpen())
        throw PackError(withReason("Cannot read " + path, error));
}

std::size_t FileSource::pull(std::uint8_t* out, std::size_t max)
{
    const std::int64_t left = m_size - m_read;
    const std::int64_t want = max < static_cast<std::uint64_t>(left) ? static_cast<std::int64_t>(max) : left;
    if (want <= 0)
        return 0;
    std::error_code error;
    const std::int64_t got = m_file.read(out, want, error);
    if (got < 0)
        throw PackError(withReason("Cannot read " + m_path, error));
    if (got != want)
        throw PackError("Cannot read " + m_path +
                           ": the file is shorter than when it was measured (was it changed while being packed?)");
    m_read += got;
    if (m_tap)
        m_tap->took(out, static_cast<std::size_t>(got));
    return static_cast<std::size_t>(got);
}

bool FileSource::more()
{
    if (m_read < m_size)
        return true;
    if (!m_endChecked) {
        std::error_code error;
        std::uint8_t extra = 0;
        const std::int64_t beyond = m_file.read(&extra, 1, error);
        if (beyond < 0)
            throw PackError(withReason("Cannot read " + m_path, error));
        if (beyond > 0)
            throw PackError("Cannot read " + m_path +
                               ": the file is longer than when it was measured (was it changed while being packed?)");
        m_endChecked = true;
    }
    return false;
}

void FileSource::close()
{
    std::error_code error;
    m_file.close(error);
}

ScrambleStage::ScrambleStage(PayloadSource& plain, const std::string& password, const SliceGeometry& geometry)
    : m_plain(plain), m_geometry(geometry), m_pattern(std::make_unique<std::uint8_t[]>(format::PayloadPatternCapacity))
{
    m_patternLength = format::buildPayloadPattern(
        m_pattern.get(), reinterpret_cast<const std::uint8_t*>(password.data()), password.size());
}

// The keystream is the password spread out.
ScrambleStage::~ScrambleStage()
{
    wipeSecret(m_pattern.get(), format::PayloadPatternCapacity);
}

std::size_t ScrambleStage::pull(std::uint8_t* out, std::size_t max)
{
    const std::size_t got = m_plain.pull(out, max);
    scramble(out, got);
    return got;
}

void ScrambleStage::scramble(std::uint8_t* data, std::size_t count)
{
    constexpr std::int64_t Block = format::CopyBlockSize;
    const std::int64_t first = m_geometry.firstSlice;
    const std::int64_t slice = m_geometry.slice;
    while (count > 0) {
        // Where the keystream stands: the offset within the file being
        // written, and how far that file goes on.
        std::int64_t inFile = m_at;
        std::int64_t fileLeft = std::numeric_limits<std::int64_t>::max();
        if (slice > 0) {
            if (m_at < first) {
                fileLeft = first - m_at;
            } else {
                inFile = (m_at - first) % slice;
                fileLeft = slice - inFile;
            }
        }
        const std::int64_t inBlock = inFile % Block;
        const auto piece = static_cast<std::size_t>(
            std::min({static_cast<std::int64_t>(count), Block - inBlock, fileLeft}));
        // The pattern is whole periods of the keystream: from the block's
        // start it is XORed over and over, and mid-block from the same
        // place within it.
        std::uint8_t* at = data;
        std::size_t left = piece;
        const std::size_t into = static_cast<std::size_t>(inBlock) % m_patternLength;
        if (into != 0) {
            const std::size_t head = std::min(left, m_patternLength - into);
            xorcore::xorBytes(at, m_pattern.get() + into, head);
            at += head;
            left -= head;
        }
        format::xorPayloadBlock(at, left, m_pattern.get(), m_patternLength);
        data += piece;
        count -= piece;
        m_at += static_cast<std::int64_t>(piece);
    }
}

PayloadChain buildPayloadChain(const SplitJob& job, const std::string& password,
                               const std::function<void(const std::string&)>& announce)
{
    PayloadChain chain;
    chain.file = &append(chain, std::make_unique<FileSource>(job.sourcePath, job.fileSize));
    if (job.encrypt) {
        if (announce)
            announce("Deriving the key from the password");
        SealedStream& seal =
            append(chain, std::make_unique<SealedStream>(*chain.end, job.fileSize, job.baseName,
                                                         extensionPart(job.sourcePath), password,
                                                         job.partCount - 1, job.kdfLogN));
        chain.header.assign(seal.header(), seal.header() + format::sealed::HeaderLength);
        // Its name and a digest of its bytes would tell what the set holds.
        chain.fileDigest = FileDigest::None;
        return chain;
    }
    chain.header = classicHeader(job, password);
    if (!password.empty()) {
        append(chain, std::make_unique<ScrambleStage>(*chain.end, password, sliceGeometry(job)));
        chain.fileDigest = FileDigest::FromTap;
    }
    return chain;
}

}  // namespace farrowdeck
