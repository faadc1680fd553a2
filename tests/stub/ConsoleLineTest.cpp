// What the Windows stub makes of a typed line: the console's UTF-16 chunks
// turned into UTF-8 and cut into a line by the same rules as redirected
// input. The console calls themselves are left out (stub/TerminalWin32.cpp
// feeds ReadConsoleW's chunks in); this is the part that decides.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "stub/ConsoleLine.h"
#include "stub/LineReader.h"

namespace farrowdeck::test {
namespace {

struct ConsoleRow {
    const char* label;
    std::vector<std::u16string> chunks;  // as ReadConsoleW hands them over
    std::size_t capacity;
    long result;           // the line's length, capacity + 1, or -1
    std::string line;      // the bytes when the line fits
    std::size_t chunksRead;  // including the one that says the input ended
};

void PrintTo(const ConsoleRow& row, std::ostream* out) { *out << row.label; }

std::u16string repeated(const std::u16string& piece, std::size_t times)
{
    std::u16string text;
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

std::string repeatedBytes(const std::string& piece, std::size_t times)
{
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

const std::string A255(255, 'a');
const std::u16string U255(255, u'a');
const std::string E127 = repeatedBytes("\xc3\xa9", 127);  // 127 × é, 254 bytes
const std::u16string UE127 = repeated(u"\u00e9", 127);

const ConsoleRow ConsoleRows[] = {
    {"a short password and Enter", {u"secret\r\n"}, 255, 6, "secret", 1},
    {"an empty line", {u"\r\n"}, 255, 0, "", 1},
    // The console hands over at most 256 units at a time: 255 typed bytes
    // and Enter come in two chunks.
    {"255 bytes and Enter", {U255 + u"\r", u"\n"}, 255, 255, A255, 2},
    {"255 bytes, Enter in the next chunk", {U255, u"\r\n"}, 255, 255, A255, 2},
    // Once the line cannot fit, nothing more is asked for.
    {"256 bytes is too long", {U255 + u"b", u"\r\n"}, 255, 256, "", 1},
    {"a return that is no line end past 255 bytes", {U255 + u"\r", u"x\r\n"}, 255, 256, "", 2},
    {"a line longer than a chunk", {std::u16string(256, u'a'), std::u16string(200, u'a') + u"\r\n"}, 255, 256, "",
     1},
    {"a line that never ends", {std::u16string(256, u'a'), std::u16string(256, u'a'), std::u16string(256, u'a')}, 255,
     256, "", 1},
    {"a return before the line end's return is kept", {std::u16string(254, u'a') + u"\r\r", u"\n"}, 255, 255,
     std::string(254, 'a') + "\r", 2},
    {"255 bytes of two-byte and one-byte characters", {UE127 + u"a\r\n"}, 255, 255, E127 + "a", 1},
    {"a two-byte character that would end past 255 bytes", {UE127 + u"\u00e9\r\n"}, 255, 256, "", 1},
    {"three-byte characters", {u"\u65e5\u672c\r\n"}, 255, 6, "\xe6\x97\xa5\xe6\x9c\xac", 1},
    {"a surrogate pair", {u"x\U0001F600\r\n"}, 255, 5, "x\xf0\x9f\x98\x80", 1},
    {"a surrogate pair split between chunks", {u"x\xd83d", u"\xde00\r\n"}, 255, 5, "x\xf0\x9f\x98\x80", 2},
    {"a lone high surrogate", {u"\xd800" u"a\r\n"}, 255, 4, "\xef\xbf\xbd" "a", 1},
    {"a lone low surrogate", {u"\xdc00\r\n"}, 255, 3, "\xef\xbf\xbd", 1},
    {"input that ends before anything", {}, 255, -1, "", 1},
    {"input that ends inside a line", {u"abc"}, 255, 3, "abc", 2},
    {"what follows the line is not asked for", {u"ab\r\n", u"never read\r\n"}, 255, 2, "ab", 1},
    {"a yes in an eight-byte answer", {u"yes\r\n"}, 8, 3, "yes", 1},
};

class ConsoleLine : public ::testing::TestWithParam<ConsoleRow> {};

TEST_P(ConsoleLine, IsAssembledLikeRedirectedInput)
{
    const ConsoleRow& row = GetParam();
    std::size_t reads = 0;
    auto readChunk = [&](std::uint16_t* units, std::size_t capacity) -> std::size_t {
        if (reads++ >= row.chunks.size())
            return 0;
        const std::u16string& chunk = row.chunks[reads - 1];
        // ReadConsoleW fills at most the buffer it is given.
        EXPECT_LE(chunk.size(), capacity);
        for (std::size_t i = 0; i < chunk.size(); ++i)
            units[i] = chunk[i];
        return chunk.size();
    };
    stub::ConsoleBytes bytes(readChunk);
    std::vector<std::uint8_t> out(row.capacity);
    const long result =
        stub::assembleLine([&bytes](std::uint8_t* byte) { return bytes.next(byte); }, out.data(), row.capacity);
    EXPECT_EQ(row.result, result);
    if (row.result >= 0 && static_cast<std::size_t>(row.result) <= row.capacity) {
        EXPECT_EQ(row.line, std::string(out.begin(), out.begin() + row.result));
    }
    EXPECT_EQ(row.chunksRead, reads);
}

// After a typed line too long, the console's next question gets the next
// line, not the rest of this one; a line that never ends is not read for
// ever.
TEST(ConsoleLineRest, IsSkippedToTheNextLineWithinItsLimit)
{
    const std::string typed = std::string(300, 'p') + "\r\nsecret\r\n";
    std::size_t at = 0;
    const auto next = [&](std::uint8_t* byte) {
        if (at == typed.size())
            return false;
        *byte = static_cast<std::uint8_t>(typed[at++]);
        return true;
    };
    std::uint8_t out[255];
    ASSERT_EQ(256, stub::assembleLine(next, out, sizeof out));
    EXPECT_TRUE(stub::skipRestOfLine(next, 1024));
    ASSERT_EQ(6, stub::assembleLine(next, out, sizeof out));
    EXPECT_EQ("secret", std::string(out, out + 6));

    std::size_t read = 0;
    const auto endless = [&](std::uint8_t* byte) {
        ++read;
        *byte = 0;
        return true;
    };
    EXPECT_EQ(256, stub::assembleLine(endless, out, sizeof out));
    EXPECT_EQ(256u, read);
    EXPECT_FALSE(stub::skipRestOfLine(endless, 1024));
    EXPECT_EQ(256u + 1024u, read);
}

INSTANTIATE_TEST_SUITE_P(Chunks, ConsoleLine, ::testing::ValuesIn(ConsoleRows),
                         [](const auto& info) {
                             std::string name = info.param.label;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

}  // namespace
}  // namespace farrowdeck::test
