#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "support/LittleEndian.h"

namespace farrowdeck {
namespace {

struct LeCase {
    std::uint64_t value;
    int width;
    std::vector<std::uint8_t> bytes;  // as they lie in the buffer
};

const std::vector<LeCase> Cases = {
    {0, 0, {}},
    {0xab, 1, {0xab}},
    {0x1234, 2, {0x34, 0x12}},
    {0xfffffffe, 4, {0xfe, 0xff, 0xff, 0xff}},
    {0x80000001, 4, {0x01, 0x00, 0x00, 0x80}},
    {0x0102030405060708, 8, {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
    {0xffffffffffffffff, 8, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
    {0x000000a0b0c0d0e0, 6, {0xe0, 0xd0, 0xc0, 0xb0, 0xa0, 0x00}},
};

// Every offset 0 to 7 of a buffer whose other bytes are a guard pattern:
// the number lands at the offset, in order, and nothing around it changes.
TEST(LittleEndian, StoresAndLoadsAtEveryOffset)
{
    for (const LeCase& c : Cases) {
        for (std::size_t offset = 0; offset < 8; ++offset) {
            SCOPED_TRACE(testing::Message() << std::hex << c.value << " width " << c.width << " at " << offset);
            std::array<std::uint8_t, 24> buffer;
            buffer.fill(0x5a);
            le::store(buffer.data() + offset, c.value, c.width);
            for (std::size_t i = 0; i < buffer.size(); ++i) {
                const bool inside = i >= offset && i < offset + c.bytes.size();
                EXPECT_EQ(buffer[i], inside ? c.bytes[i - offset] : 0x5a) << "byte " << i;
            }
            EXPECT_EQ(le::load(buffer.data() + offset, c.width), c.value);
            if (c.width == 4) {
                EXPECT_EQ(le::load32(buffer.data() + offset), c.value);
                std::array<std::uint8_t, 24> again;
                again.fill(0x5a);
                le::store32(again.data() + offset, static_cast<std::uint32_t>(c.value));
                EXPECT_EQ(again, buffer);
            }
            if (c.width == 8) {
                EXPECT_EQ(le::load64(buffer.data() + offset), c.value);
                std::array<std::uint8_t, 24> again;
                again.fill(0x5a);
                le::store64(again.data() + offset, c.value);
                EXPECT_EQ(again, buffer);
            }
        }
    }
}

// A store keeps the low bytes only; the load of fewer bytes reads no more.
TEST(LittleEndian, NarrowWidthsTakeTheLowBytes)
{
    std::array<std::uint8_t, 9> buffer{};
    buffer.fill(0xee);
    le::store(buffer.data() + 1, 0x1122334455667788, 3);
    EXPECT_EQ(buffer[0], 0xee);
    EXPECT_EQ(buffer[1], 0x88);
    EXPECT_EQ(buffer[2], 0x77);
    EXPECT_EQ(buffer[3], 0x66);
    EXPECT_EQ(buffer[4], 0xee);
    EXPECT_EQ(le::load(buffer.data() + 1, 3), 0x667788u);
    EXPECT_EQ(le::load(buffer.data() + 1, 2), 0x7788u);
}

}  // namespace
}  // namespace farrowdeck
