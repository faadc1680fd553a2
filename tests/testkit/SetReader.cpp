/*
 * Reads a set back from disk and works out what its stub and payload bytes must be. readBackSet
 * takes the header after the stub field by field, with one position that shortString moves on,
 * then unscrambles the rest of file 0 and the part files into one payload. The password has to be
 * recovered first, since scrambledByte needs it for the payload. stubAsCarried and imageChecksum
 * work on whole files held in memory.
 */
#include "testkit/SetReader.h"

#include <stdexcept>

#include "testkit/TempDir.h"

namespace farrowdeck::test {

namespace {

// The header key as every set ever written carries it. The writer's copy
// is not used here: were it changed, the tests must see sets that no
// reader in the field could open, not follow the change.
constexpr std::uint8_t HeaderKey[8] = {'F', 'w', '4', 'k', '#', 'D', 'q', '9'};

}  // namespace

namespace {

// Little-endian, read from the highest byte down: 80 00 00 00 gives 0x80. at() throws past the
// end.
std::uint32_t load32(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<std::uint8_t>(bytes.at(at + static_cast<std::size_t>(i)));
    return value;
}

// Overwrites `width` bytes, lowest first; the string does not grow.
void store(std::string& bytes, std::size_t at, int width, std::uint64_t value)
{
    for (int i = 0; i < width; ++i)
        bytes.at(at + static_cast<std::size_t>(i)) = static_cast<char>(value >> (8 * i));
}

}  // namespace

std::uint32_t imageChecksum(const std::string& file)
{
    // The offset at 0x3c leads to the PE signature; 4 bytes of signature and 20 of file header
    // come before the optional header, whose checksum is at 64.
    const std::size_t field = load32(file, 0x3c) + 24 + 64;
    std::uint32_t sum = 0;
    for (std::size_t at = 0; at < file.size(); at += 2) {
        std::uint32_t word = static_cast<std::uint8_t>(file[at]);
        // In a file of odd length the last byte counts as a word with a zero high byte.
        if (at + 1 < file.size())
            word |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(file[at + 1])) << 8;
        if (at >= field && at < field + 4)
            word = 0;
        sum += word;
        // The carry is added back in at each step: 0xffff + 2 = 0x10001 becomes 2.
        sum = (sum & 0xffff) + (sum >> 16);
    }
    return (sum & 0xffff) + static_cast<std::uint32_t>(file.size());
}

std::string stubAsCarried(const std::string& stub, const std::string& file0)
{
    if (stub.compare(0, 2, "MZ") != 0)
        return stub;
    std::string carried = stub;
    carried.replace(0x28, 4, "FdkL");
    store(carried, 0x2c, 8, file0.size());
    // Summed over file0, which already holds the length record, and not over `carried`.
    store(carried, load32(stub, 0x3c) + 24 + 64, 4, imageChecksum(file0));
    return carried;
}

// XOR undoes itself, so the same call scrambles and unscrambles. The password index starts again
// at each million: with 3 characters, position 1,000,003 uses index 0, where a plain remainder
// would give 1.
std::uint8_t scrambledByte(std::uint8_t source, const std::string& password, std::int64_t j)
{
    if (password.empty())
        return source;
    const auto pw = static_cast<std::uint8_t>(password[static_cast<std::size_t>((j % 1'000'000) % static_cast<std::int64_t>(password.size()))]);
    const auto key = HeaderKey[j % 8];
    return static_cast<std::uint8_t>(source ^ pw ^ key);
}

namespace {

// One length byte, so at most 255 bytes of text; `at` ends up just past them.
std::string shortString(const std::string& bytes, std::size_t& at)
{
    if (at >= bytes.size())
        throw std::runtime_error("header truncated");
    const std::size_t length = static_cast<std::uint8_t>(bytes[at++]);
    if (at + length > bytes.size())
        throw std::runtime_error("header truncated");
    std::string value = bytes.substr(at, length);
    at += length;
    return value;
}

void unscrambleInto(std::string& payload, const std::string& slice, const std::string& password)
{
    // j starts at 0 for each slice, so the keystream restarts in each file.
    for (std::size_t j = 0; j < slice.size(); ++j)
        payload.push_back(static_cast<char>(
            scrambledByte(static_cast<std::uint8_t>(slice[j]), password, static_cast<std::int64_t>(j))));
}

}  // namespace

ReadBackSet readBackSet(const std::string& file0, std::int64_t stubLength)
{
    const std::string bytes = readFile(file0);
    ReadBackSet set;
    set.fileSizes.push_back(static_cast<std::int64_t>(bytes.size()));
    auto at = static_cast<std::size_t>(stubLength);
    if (at + 4 > bytes.size())
        throw std::runtime_error("header truncated");
    std::uint32_t count = 0;
    for (int i = 3; i >= 0; --i)
        count = (count << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    // Signed, so that FF FF FF FF reads as -1, the count of a crypt-only set; the loop over the
    // parts then does not run.
    set.partFileCount = static_cast<std::int32_t>(count);
    at += 4;
    set.extension = shortString(bytes, at);
    set.password = shortString(bytes, at);
    // The stored password is scrambled with the header key alone.
    for (std::size_t i = 0; i < set.password.size(); ++i)
        set.password[i] = static_cast<char>(static_cast<std::uint8_t>(set.password[i]) ^ HeaderKey[i % 8]);
    set.baseName = shortString(bytes, at);
    unscrambleInto(set.payload, bytes.substr(at), set.password);

    // A dot counts as the extension's only after the last slash; in "/a.b/set" the stem is the
    // whole path.
    const std::size_t dot = file0.rfind('.');
    const std::size_t slash = file0.rfind('/');
    const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                                 ? file0.substr(0, dot)
                                 : file0;
    for (std::int32_t n = 1; n <= set.partFileCount; ++n) {
        const std::string part = readFile(stem + "." + std::to_string(n));
        set.fileSizes.push_back(static_cast<std::int64_t>(part.size()));
        unscrambleInto(set.payload, part, set.password);
    }
    return set;
}

}  // namespace farrowdeck::test
