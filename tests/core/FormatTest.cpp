/*
 * Checks the archive header's byte layout, the payload's XOR stream, the arithmetic that divides a
 * source over the files of a set, the PE image checksum and a UTF-8 test. Headers start in
 * makeHeader, go through writeHeader into a byte buffer and, in two of the parser's tests, on into
 * parseHeader. The stream, the payload pattern and the checksum are each compared with a second
 * way of reaching the same bytes. The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "format/Header.h"
#include "format/Keystream.h"
#include "format/PeImage.h"
#include "support/Utf8.h"

namespace farrowdeck::format {
namespace {

// Scrambles a copy of the password before storing it, as the header holds the scrambled form. The
// checks are EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
// value; a field over 255 bytes is reported and the header still comes back.
ArchiveHeader makeHeader(std::int32_t count, const std::string& extension,
                         const std::string& password, const std::string& baseName)
{
    ArchiveHeader header;
    header.partFileCount = count;
    std::string scrambled = password;
    scramblePassword(reinterpret_cast<std::uint8_t*>(scrambled.data()), scrambled.size());
    EXPECT_TRUE(setShortString(header.extension, extension.data(), extension.size()));
    EXPECT_TRUE(setShortString(header.scrambledPassword, scrambled.data(), scrambled.size()));
    EXPECT_TRUE(setShortString(header.baseName, baseName.data(), baseName.size()));
    return header;
}

std::string field(const ShortString& s)
{
    return std::string(reinterpret_cast<const char*>(s.bytes), s.length);
}

TEST(HeaderKey, IsEightPrintableAsciiCharacters)
{
    // std::string counts up to the first zero byte. The tests below index the key with j % 8 and
    // rely on this length.
    ASSERT_EQ(8u, std::string(HeaderKey).size());
    for (char c : std::string(HeaderKey))
        EXPECT_TRUE(std::isprint(static_cast<unsigned char>(c))) << int(c);
}

TEST(WriteHeader, LaysOutTheFieldsByteForByte)
{
    const ArchiveHeader header = makeHeader(2, ".zip", "ab", "report");
    std::uint8_t bytes[MaxHeaderLength];
    // Four bytes of count and three length bytes make the 7; with 4, 2 and 6 bytes of text the
    // total is 19.
    ASSERT_EQ(7u + 4 + 2 + 6, writeHeader(header, bytes, sizeof bytes));
    const std::string expected = std::string("\x02\x00\x00\x00", 4) + "\x04.zip" + "\x02" +
                                 static_cast<char>('a' ^ HeaderKey[0]) +
                                 static_cast<char>('b' ^ HeaderKey[1]) + "\x06report";
    EXPECT_EQ(expected, std::string(reinterpret_cast<char*>(bytes), 19));
}

TEST(WriteHeader, CryptOnlyCountIsAllOnesAndEmptyFieldsAreSingleZeroBytes)
{
    const ArchiveHeader header = makeHeader(CryptOnlyPartFileCount, "", "", "");
    std::uint8_t bytes[MaxHeaderLength];
    ASSERT_EQ(7u, writeHeader(header, bytes, sizeof bytes));
    EXPECT_EQ(std::string("\xff\xff\xff\xff\0\0\0", 7), std::string(reinterpret_cast<char*>(bytes), 7));
}

TEST(WriteHeader, RefusesTooSmallAnOutput)
{
    const ArchiveHeader header = makeHeader(0, ".a", "", "b");
    // 4 for the count, 3 for ".a", 1 for the empty password and 2 for "b": exactly 10 bytes are
    // needed, and 0 reports a buffer that is one short.
    std::uint8_t bytes[10];
    EXPECT_EQ(0u, writeHeader(header, bytes, 9));
    EXPECT_EQ(10u, writeHeader(header, bytes, 10));
}

TEST(ShortStrings, HoldUpTo255Bytes)
{
    ShortString s;
    const std::string max(255, 'x');
    EXPECT_TRUE(setShortString(s, max.data(), max.size()));
    EXPECT_EQ(255, s.length);
    const std::string over(256, 'x');
    EXPECT_FALSE(setShortString(s, over.data(), over.size()));
}

TEST(ParseHeader, ReadsBackWhatWasWrittenIncludingZeroBytes)
{
    // The length argument keeps the leading zero byte, which scrambling turns into HeaderKey[0]; a
    // routine that stopped at a zero would lose the password here.
    const std::string password = std::string("\0p\xff", 3) + std::string(HeaderKey, 2);
    const ArchiveHeader written = makeHeader(41, ".tar.gz", password, std::string(255, 'n'));
    // Ten bytes of slack after the largest header: consumed has to come from the fields, 4 + 8 + 6
    // + 256 = 274 here, and not from the buffer's size.
    std::uint8_t bytes[MaxHeaderLength + 10];
    const std::size_t length = writeHeader(written, bytes, sizeof bytes);
    ArchiveHeader read;
    std::size_t consumed = 0;
    ASSERT_EQ(ParseStatus::Ok, parseHeader(bytes, sizeof bytes, &read, &consumed));
    EXPECT_EQ(length, consumed);
    EXPECT_EQ(41, read.partFileCount);
    EXPECT_EQ(".tar.gz", field(read.extension));
    std::string plain = field(read.scrambledPassword);
    // XOR with the same key undoes itself, so the scrambling routine also unscrambles.
    scramblePassword(reinterpret_cast<std::uint8_t*>(plain.data()), plain.size());
    EXPECT_EQ(password, plain);
    EXPECT_EQ(std::string(255, 'n'), field(read.baseName));
}

TEST(ParseHeader, EveryTruncationIsDetectedWithoutReadingPastTheEnd)
{
    const ArchiveHeader written = makeHeader(3, ".bin", "pw", "name");
    std::uint8_t bytes[MaxHeaderLength];
    const std::size_t length = writeHeader(written, bytes, sizeof bytes);
    // The header takes 4 + 5 + 3 + 5 = 17 bytes, so cut runs from 0 to 16 and falls inside the
    // count, before each length byte and inside each text.
    for (std::size_t cut = 0; cut < length; ++cut) {
        // A copy of exactly `cut` bytes on the heap, so a read past it is
        // caught by the sanitizers and valgrind.
        auto copy = std::make_unique<std::uint8_t[]>(cut == 0 ? 1 : cut);
        std::copy(bytes, bytes + cut, copy.get());
        ArchiveHeader read;
        std::size_t consumed = 0;
        EXPECT_EQ(ParseStatus::Truncated, parseHeader(copy.get(), cut, &read, &consumed)) << cut;
    }
}

TEST(ParseHeader, PartCountsBelowMinusOneAreRefused)
{
    // -2 in little-endian order, then three empty fields, so the count is the sole thing to
    // refuse.
    const std::uint8_t bytes[] = {0xfe, 0xff, 0xff, 0xff, 0, 0, 0};
    ArchiveHeader read;
    std::size_t consumed = 0;
    EXPECT_EQ(ParseStatus::BadPartFileCount, parseHeader(bytes, sizeof bytes, &read, &consumed));
}

TEST(PayloadKeystream, FollowsTheByteRuleForEveryPasswordLength)
{
    auto stream = std::make_unique<std::uint8_t[]>(CopyBlockSize);
    // The key repeats after 8 bytes and the password after length, so together they repeat after
    // the least common multiple: 104 for 13, 2040 for 255.
    for (std::size_t length : {1u, 3u, 8u, 13u, 200u, 255u}) {
        std::string password(length, '\0');
        for (std::size_t i = 0; i < length; ++i)
            password[i] = static_cast<char>(i * 37 + 11);
        buildPayloadKeystream(stream.get(), reinterpret_cast<const std::uint8_t*>(password.data()),
                              length);
        // Looks at the first 5000 positions one by one, more than two rounds of the longest
        // period, 2040, and then samples in steps of 997.
        for (std::size_t j = 0; j < static_cast<std::size_t>(CopyBlockSize); j += (j < 5000 ? 1 : 997)) {
            const auto expected = static_cast<std::uint8_t>(password[j % length] ^ HeaderKey[j % 8]);
            ASSERT_EQ(expected, stream[j]) << "password length " << length << ", position " << j;
        }
        // The stride can jump over the last byte, so it is checked by itself.
        const std::size_t last = CopyBlockSize - 1;
        EXPECT_EQ(static_cast<std::uint8_t>(password[last % length] ^ HeaderKey[last % 8]), stream[last]);
    }
}

TEST(PayloadPattern, GivesTheFullKeystreamOverAWholeBlock)
{
    auto stream = std::make_unique<std::uint8_t[]>(CopyBlockSize);
    std::uint8_t pattern[PayloadPatternCapacity];
    for (std::size_t length : {1u, 3u, 7u, 8u, 200u, 255u}) {
        const std::string password = std::string(length, 'q') + "";
        std::string varied = password;
        for (std::size_t i = 0; i < length; ++i)
            varied[i] = static_cast<char>(i * 53 + 1);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(varied.data());
        buildPayloadKeystream(stream.get(), bytes, length);
        const std::size_t patternLength = buildPayloadPattern(pattern, bytes, length);
        ASSERT_LE(patternLength, PayloadPatternCapacity);
        // A zero block XORed with the pattern is the keystream itself.
        for (std::size_t n : {std::size_t{1}, patternLength - 1, patternLength + 1,
                              static_cast<std::size_t>(CopyBlockSize)}) {
            // The sizes include one byte less than the pattern and one byte more, so a wrong
            // restart of the pattern shows.
            std::string block(n, '\0');
            xorPayloadBlock(reinterpret_cast<std::uint8_t*>(block.data()), n, pattern, patternLength);
            ASSERT_EQ(0, std::memcmp(block.data(), stream.get(), n)) << "password length " << length << ", " << n;
        }
    }
}

struct GeometryCase {
    std::int64_t headerSize, fileSize, splitSize, files;
};

TEST(SetGeometry, FileCountIsTheCeilingAndAtLeastOne)
{
    // The count is (header + source) / split size rounded up: 100 + 901 = 1001 gives 2 for 1000.
    // In the last row 2^40 / 2^30 is 1024 and the header's 5000 bytes add one more file.
    const GeometryCase cases[] = {
        {100, 0, 100, 1},        // empty source, split size equal to the header
        {100, 0, 1000, 1},       // empty source
        {100, 900, 1000, 1},     // exactly one file
        {100, 901, 1000, 2},     // one byte more adds a file
        {100, 2900, 1000, 3},    // exact multiple: no empty part follows
        {100, 1, 100, 2},        // file 0 takes no payload
        {5'000, std::int64_t{1} << 40, 1 << 30, 1025},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.files, setFileCount(c.headerSize, c.fileSize, c.splitSize))
            << c.headerSize << " " << c.fileSize << " " << c.splitSize;
}

TEST(SetGeometry, OutOfRangeInputsAreRefused)
{
    // A file must have room for the header: 99 is one byte short of 100, while 100 is accepted in
    // the table above.
    EXPECT_EQ(-1, setFileCount(100, 10, 99));
    EXPECT_EQ(-1, setFileCount(100, 10, 0));
    EXPECT_EQ(-1, setFileCount(100, -1, 1000));
    // Adding the header to this size would overflow a signed 64-bit integer.
    EXPECT_EQ(-1, setFileCount(100, INT64_MAX, 1000));
}

TEST(SetGeometry, PayloadPerFileAddsUpToTheSource)
{
    // This gives 4 files: file 0 has 3000 - 1234 = 1766 bytes left beside the header, two parts
    // take 3000 each and the last takes 2234.
    const std::int64_t headerSize = 1234, fileSize = 10'000, splitSize = 3'000;
    const std::int64_t files = setFileCount(headerSize, fileSize, splitSize);
    std::int64_t sum = 0;
    for (std::int64_t i = 0; i < files; ++i) {
        const std::int64_t payload = payloadInFile(i, headerSize, fileSize, splitSize);
        EXPECT_GT(payload, 0) << i;
        sum += payload;
    }
    EXPECT_EQ(fileSize, sum);
    EXPECT_EQ(0, payloadInFile(files, headerSize, fileSize, splitSize));
}

// ---- The PE image checksum ------------------------------------------------------------

// Word by word with the carry folded back each time, as the loader's
// documentation gives it; the field's own bytes are zeros in `bytes`.
std::uint32_t referenceChecksum(const std::string& bytes)
{
    std::uint32_t sum = 0;
    for (std::size_t at = 0; at < bytes.size(); at += 2) {
        // Words are little-endian; an odd last byte counts as a word with a zero high byte.
        std::uint32_t word = static_cast<unsigned char>(bytes[at]);
        if (at + 1 < bytes.size())
            word |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
        sum += word;
        // The sum is at most 0xffff + 0xffff = 0x1fffe, which folds to 0xffff, so one fold per
        // word keeps it in 16 bits.
        sum = (sum & 0xffff) + (sum >> 16);
    }
    // The length goes on top unfolded: 01 02 03 gives 0x0201 + 0x0003 + 3 = 0x0207.
    return (sum & 0xffff) + static_cast<std::uint32_t>(bytes.size());
}

// The same sum whatever pieces the writer hands over: odd lengths and odd
// offsets leave a byte waiting for the next piece.
TEST(ImageChecksum, IsTheSameForAnyPiecesOfTheFile)
{
    const struct {
        std::size_t length;
        std::vector<std::size_t> pieces;  // the last piece takes the rest
    } rows[] = {
        {0, {}},           {1, {}},          {2, {1}},           {3, {1, 1}},     {1001, {}},
        {1001, {1, 999}},  {4096, {3, 5, 7}}, {65537, {32768, 1}}, {70000, {0, 1, 0}},
        // All ones: sums that carry on every word.
        {9, {4}},
    };
    for (const auto& row : rows) {
        std::string bytes(row.length, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = row.length == 9 ? '\xff' : static_cast<char>((i * 2654435761u) >> 13);
        SCOPED_TRACE(testing::Message() << row.length << " bytes in " << row.pieces.size() + 1 << " pieces");
        pe::ImageChecksum checksum;
        std::size_t at = 0;
        for (const std::size_t piece : row.pieces) {
            checksum.add(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, piece);
            at += piece;
        }
        // For a row without pieces this hands over the whole file, and for an empty file a length
        // of zero.
        checksum.add(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, bytes.size() - at);
        EXPECT_EQ(checksum.finish(), referenceChecksum(bytes));
    }
}

// ---- UTF-8 --------------------------------------------------------------------------------

TEST(Utf8, TellsWellFormedTextFromOtherBytes)
{
    // What some refused rows would decode to shows the rule: c0 af is "/" in more bytes than it
    // needs, ed a0 80 is U+D800, and f4 90 80 80 is U+110000, one past the highest accepted row,
    // U+10FFFF. In the latin-1 row, e9 announces two more bytes that never come.
    const struct {
        const char* label;
        std::string bytes;
        bool utf8;
    } rows[] = {
        {"empty", "", true},
        {"ascii", "secret", true},
        {"two-byte", "\xc3\xa4", true},
        {"three-byte", "\xe6\x97\xa5", true},
        {"four-byte", "\xf0\x9f\x94\x91", true},
        {"highest", "\xf4\x8f\xbf\xbf", true},
        {"latin-1", "caf\xe9", false},
        {"lone continuation", "\x80", false},
        {"cut short", "\xc3", false},
        {"cut short in four", "\xf0\x9f\x94", false},
        {"overlong slash", "\xc0\xaf", false},
        {"overlong three", "\xe0\x80\xaf", false},
        {"surrogate", "\xed\xa0\x80", false},
        {"above U+10FFFF", "\xf4\x90\x80\x80", false},
        {"five-byte lead", "\xf8\x88\x80\x80\x80", false},
        {"not a continuation", "\xc3(", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(text::isUtf8(row.bytes.data(), row.bytes.size()), row.utf8);
    }
}

}  // namespace
}  // namespace farrowdeck::format
