/*
 * Compares the XOR routines with a plain byte-by-byte version of the same rule. Test data comes
 * from bytes(), the expected result from referenceXor(), and the routine under test then works in
 * place on its own copy. The tests vary key and data lengths, the loop chosen for the processor,
 * zero and negative counts, and keys that overlap the text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "support/Xor.h"
#include "support/XorCore.h"

namespace farrowdeck {
namespace {

// The keystream rule written out byte by byte: the reference for the fast
// word-at-a-time routines.
std::string referenceXor(std::string data, const std::string& key)
{
    // The key must not be empty: i % 0 is undefined.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(data[i] ^ key[i % key.size()]);
    return data;
}

std::string bytes(std::size_t n, unsigned seed)
{
    std::string s(n, '\0');
    // i * 131 alone would repeat every 256 bytes; adding i >> 8 shifts each such run, so data read
    // 256 bytes off does not match by chance.
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 8)) & 0xff);
    return s;
}

TEST(XorBuffer, MatchesTheByteRuleForEveryKeyAndLengthShape)
{
    // Lengths around word, key and pattern boundaries; keys of 1 to 255
    // bytes and one longer than the routine's stack pattern.
    const std::size_t lengths[] = {1, 7, 8, 9, 63, 255, 256, 4095, 4096, 4097, 10'001, 1'000'000};
    // Keys of 3, 7 or 13 bytes do not fit evenly into an 8-byte word, so their starting point
    // moves from word to word.
    const std::size_t keyLengths[] = {1, 3, 7, 8, 13, 64, 255, 4096, 5000};
    for (std::size_t keyLength : keyLengths) {
        const std::string key = bytes(keyLength, 99);
        for (std::size_t length : lengths) {
            SCOPED_TRACE("key " + std::to_string(keyLength) + ", length " + std::to_string(length));
            std::string data = bytes(length, 5);
            const std::string expected = referenceXor(data, key);
            XorBuffer(data.data(), static_cast<std::int32_t>(data.size()), key);
            // ASSERT stops at the first mismatch, so at most one pair of strings of up to
            // 1,000,000 bytes is printed.
            ASSERT_EQ(expected, data);
        }
    }
}

// Both ways of XORing two buffers, whichever this processor would pick.
TEST(XorBytes, WordAndVectorLoopsMatchTheByteRule)
{
    std::vector<void (*)(std::uint8_t*, const std::uint8_t*, std::size_t)> loops{xorcore::xorBytesWords};
#ifdef FARROWDECK_XOR_AVX2
    // Running AVX2 code on a processor without it ends the program with an illegal instruction, so
    // the loop is added only after this check.
    if (xorcore::haveAvx2())
        loops.push_back(xorcore::xorBytesAvx2);
#endif
    const std::string stream = bytes(5000, 3);
    for (auto loop : loops) {
        // Lengths on both sides of one and two 32-byte vectors, plus tails; the stream's 5,000
        // bytes cover the longest.
        for (std::size_t length : {0u, 1u, 31u, 32u, 33u, 63u, 64u, 65u, 100u, 4999u}) {
            std::string data = bytes(length, 8);
            std::string expected = data;
            for (std::size_t i = 0; i < length; ++i)
                expected[i] = static_cast<char>(expected[i] ^ stream[i]);
            loop(reinterpret_cast<std::uint8_t*>(data.data()), reinterpret_cast<const std::uint8_t*>(stream.data()),
                 length);
            EXPECT_EQ(expected, data) << length;
        }
    }
}

TEST(XorBuffer, ZeroOrNegativeCountChangesNothing)
{
    // A negative count converted to an unsigned size would become huge and run far past the
    // buffer.
    for (std::int32_t count : {0, -1, -1000}) {
        std::string data = "unchanged";
        XorBuffer(data.data(), count, "key");
        EXPECT_EQ("unchanged", data) << count;
    }
}

TEST(XorBuffer, TouchesOnlyTheFirstCountBytes)
{
    std::string data(20, 'a');
    XorBuffer(data.data(), 5, "K");
    EXPECT_EQ(std::string(5, static_cast<char>('a' ^ 'K')) + std::string(15, 'a'), data);
}

TEST(XorBuffer, EveryCallStartsAtTheKeysFirstByte)
{
    const std::string key = "abc";
    std::string halves(10, '\0');
    XorBuffer(halves.data(), 5, key);
    // The second call starts again at 'a' instead of going on with 'c'. Data handed over in pieces
    // matches a single call only if each cut falls on a multiple of the key length.
    XorBuffer(halves.data() + 5, 5, key);
    EXPECT_EQ(std::string("abcababcab"), halves);

    std::string whole(10, '\0');
    XorBuffer(whole.data(), 10, key);
    EXPECT_EQ(std::string("abcabcabca"), whole);
}

TEST(XorBuffer, KeyLongerThanDataUsesItsFirstBytes)
{
    std::string data(3, '\0');
    XorBuffer(data.data(), 3, "WXYZ");
    EXPECT_EQ("WXY", data);
}

TEST(XorString, KeepsZeroBytesAndFullLength)
{
    // The first three characters equal the key and become zero bytes, so code that stopped at a
    // terminator would lose the rest.
    std::string text = "keyX";
    XorString(text, "key");
    ASSERT_EQ(4u, text.size());
    EXPECT_EQ(std::string("\0\0\0", 3) + static_cast<char>('X' ^ 'k'), text);
}

// The key is read as it was when the call began, even when it is a view of
// the very string being scrambled: writing into the text must not change
// the key bytes still to come. Keys longer than the routine's stack pattern
// take another path than short ones; both are here.
TEST(XorString, ReadsAKeyThatViewsTheTextAsItWasAtTheCall)
{
    // In the first row byte 3 needs the original byte 0 as its key, but by then byte 0 has been
    // XORed with itself and is 0. Reading the key in place would leave byte 3 unchanged.
    const struct {
        const char* label;
        std::size_t textLength;
        std::size_t keyOffset;
        std::size_t keyLength;
    } rows[] = {
        {"short key at the start", 100, 0, 3},
        {"short key in the middle", 100, 40, 7},
        {"short key at the end", 100, 90, 10},
        {"key of 255 at the start", 2'000, 0, 255},
        {"long key at the start", 12'000, 0, 5'000},
        {"long key in the middle", 12'000, 3'000, 5'000},
        {"long key at the end", 12'000, 7'000, 5'000},
        {"the whole text as its own key", 6'000, 0, 6'000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const std::string original = bytes(row.textLength, 17);
        const std::string expected = referenceXor(original, original.substr(row.keyOffset, row.keyLength));
        std::string text = original;
        XorString(text, std::string_view(text).substr(row.keyOffset, row.keyLength));
        // The three-iterator std::mismatch below needs text to be at least as long as expected, so
        // the length is settled first.
        ASSERT_EQ(row.textLength, text.size());
        EXPECT_TRUE(expected == text) << "first difference at "
                                      << std::mismatch(expected.begin(), expected.end(), text.begin()).first -
                                             expected.begin();
    }
}

TEST(XorString, EmptyTextStaysEmpty)
{
    std::string text;
    XorString(text, "key");
    EXPECT_TRUE(text.empty());
}

TEST(XorStringCopy, LeavesTheSourceAndRoundTrips)
{
    // Ten characters against an eight-character key: the last two use the key's start again.
    const std::string source = "Farrowdeck";
    const std::string scrambled = XorStringCopy(source, "Ab3$xy!Q");
    EXPECT_EQ(referenceXor(source, "Ab3$xy!Q"), scrambled);
    EXPECT_EQ(source, XorStringCopy(scrambled, "Ab3$xy!Q"));
    EXPECT_EQ("", XorStringCopy("", "Ab3$xy!Q"));
}

}  // namespace
}  // namespace farrowdeck
