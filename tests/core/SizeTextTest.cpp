/*
 * Checks the text FormatFileSize gives for a byte count, from a negative one up to INT64_MAX. Two
 * tables, both with a comma and a point as separators, pin the unit limits and the rounding; the
 * last test sends other separators through the same call.
 */
#include <gtest/gtest.h>

#include "support/SizeText.h"

namespace farrowdeck {
namespace {

struct SizeCase {
    std::int64_t bytes;
    const char* text;
};

const NumberSeparators CommaPoint{",", "."};

TEST(FormatFileSize, PresetRows)
{
    // 1,468,006 lies just below 1.4 × 1,048,576 = 1,468,006.4, so its row needs rounding to one
    // decimal. The other rows are whole KB or MB and show no decimal.
    const SizeCase cases[] = {
        {102'400, "100 KB"},   {512'000, "500 KB"},       {1'048'576, "1 MB"},
        {1'468'006, "1.4 MB"}, {2'097'152, "2 MB"},       {5'242'880, "5 MB"},
        {10'485'760, "10 MB"}, {20'971'520, "20 MB"},     {52'428'800, "50 MB"},
        {104'857'600, "100 MB"}, {157'286'400, "150 MB"}, {681'574'400, "650 MB"},
        {734'003'200, "700 MB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, FormatFileSize(c.bytes, CommaPoint)) << c.bytes;
}

TEST(FormatFileSize, BoundariesAndRounding)
{
    // INT64_MAX is one byte short of 2^43 MB: it rounds up to the whole figure, keeps its ".0",
    // and would overflow if rounding added to the byte count first.
    const SizeCase cases[] = {
        {-5, "-5 byte"},
        {0, "0 byte"},
        {1, "1 byte"},
        {1023, "1023 byte"},
        {1024, "1 KB"},
        {1025, "2 KB"},  // KB rounds up, never to nearest
        {1'047'552, "1023 KB"},
        {1'047'553, "1024 KB"},
        {1'048'575, "1024 KB"},
        {1'048'577, "1.0 MB"},  // a fraction shows a decimal even when it rounds away
        {1'310'720, "1.3 MB"},  // 1.25: halves round up
        {1'835'008, "1.8 MB"},  // 1.75
        {1'572'864, "1.5 MB"},
        {2'097'151, "2.0 MB"},
        {1'073'741'823, "1,024.0 MB"},
        {1'073'741'824, "1,024 MB"},
        {1'074'266'112, "1,024.5 MB"},
        {5'000'000'000, "4,768.4 MB"},
        {INT64_MAX, "8,796,093,022,208.0 MB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, FormatFileSize(c.bytes, CommaPoint)) << c.bytes;
}

TEST(FormatFileSize, UsesTheGivenSeparators)
{
    const NumberSeparators pointComma{".", ","};
    EXPECT_EQ("1.024,5 MB", FormatFileSize(1'074'266'112, pointComma));
    EXPECT_EQ("1,4 MB", FormatFileSize(1'468'006, pointComma));
    // Multi-byte separators (a narrow no-break space in UTF-8) stay whole.
    const NumberSeparators thinSpace{"\u202f", ","};
    EXPECT_EQ("1\u202f024,5 MB", FormatFileSize(1'074'266'112, thinSpace));
    // Sizes under 1 MB never use the separators.
    EXPECT_EQ("1023 byte", FormatFileSize(1023, pointComma));
}

}  // namespace
}  // namespace farrowdeck
