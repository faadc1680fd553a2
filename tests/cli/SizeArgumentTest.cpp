/*
 * Holds parseSizeArgument to two tables: texts with the byte count each must give, and texts it
 * must refuse by throwing a CliError with the usage exit code.
 */
#include <gtest/gtest.h>

#include "cli/CliError.h"
#include "cli/SizeArgument.h"

namespace farrowdeck::cli {
namespace {

TEST(SizeArgument, ReadsByteCountsAndUnits)
{
    // Fractions of a byte are dropped: 1.4MB is 1.4 × 1,048,576 = 1,468,006.4 and gives 1,468,006.
    // 2GB is one more than a signed 32-bit integer holds.
    const struct {
        const char* text;
        std::int64_t bytes;
    } cases[] = {
        {"102400", 102'400},
        {"0", 0},
        {"100KB", 102'400},
        {"100kb", 102'400},
        {"100 KB", 102'400},
        {"1.4MB", 1'468'006},  // as the window rounds a custom size
        {"1.5MB", 1'572'864},
        {"0.1KB", 102},
        {"2GB", 2'147'483'648},
        {"650MB", 681'574'400},
        {".5KB", 512},
        {"1.MB", 1'048'576},
        // One letter, or the binary names: all 1024-based, like KB.
        {"100K", 102'400},
        {"100k", 102'400},
        {"100KiB", 102'400},
        {"100kib", 102'400},
        {"1.4M", 1'468'006},
        {"100M", 104'857'600},
        {"100MiB", 104'857'600},
        {"1G", 1'073'741'824},
        {"1GiB", 1'073'741'824},
        {"1.5 GiB", 1'610'612'736},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.bytes, parseSizeArgument(c.text)) << c.text;
}

TEST(SizeArgument, RefusesWhatIsNoSize)
{
    // A fraction needs a unit, so "1.5" is refused. 9000000000GB is about 9.66e18 bytes, past the
    // signed 64-bit limit of about 9.22e18.
    for (const char* text : {"", "MB", "1.5", "-5MB", "1,5MB", "12TB", "1.2.3MB", "1e3", "0x10",
                             "99999999999999999999", "9000000000GB", "five",
                             "1Ki", "1iB", "1B", "1KBi", "1MM", "1 K B", "1T", "1TiB"}) {
        try {
            parseSizeArgument(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const CliError& error) {
            EXPECT_EQ(ExitUsage, error.exitCode()) << text;
        }
    }
}

}  // namespace
}  // namespace farrowdeck::cli
