// The Windows program's options in the registry (built for Windows only,
// run under Wine).
#include <gtest/gtest.h>

#include "platform/win32/Settings.h"

namespace farrowdeck::platform {
namespace {

TEST(Settings, ValuesComeBackAsStored)
{
    SettingsStore store("Software\\Quorvane\\FarrowdeckTest");
    std::error_code error;
    const struct {
        std::string name;
        std::uint32_t value;
    } numbers[] = {{"zero", 0}, {"one", 1}, {"largest", 0xFFFFFFFFu}};
    for (const auto& row : numbers) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(store.setNumber(row.name, row.value, error)) << error.message();
        EXPECT_EQ(row.value, store.number(row.name));
    }
    const struct {
        std::string name;
        std::string value;
    } texts[] = {{"plain", "linux"}, {"empty", ""}, {"non-ascii \xc3\xa4", "r\xc3\xa9sum\xc3\xa9 \xe6\x97\xa5"}};
    for (const auto& row : texts) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(store.setText(row.name, row.value, error)) << error.message();
        EXPECT_EQ(row.value, store.text(row.name));
    }
    // A value of the other type, or none, is no value.
    EXPECT_EQ(std::nullopt, store.number("plain"));
    EXPECT_EQ(std::nullopt, store.text("one"));
    EXPECT_EQ(std::nullopt, store.number("missing"));
    EXPECT_EQ(std::nullopt, SettingsStore("Software\\Quorvane\\NoSuchKey").text("plain"));
}

// Writes the options as the Windows program keeps them, for the test that
// reads them back with Windows' own reg command.
TEST(Settings, TheProgramsOptionsGoUnderTheUsersKey)
{
    SettingsStore store;
    std::error_code error;
    ASSERT_TRUE(store.setNumber("addToContextMenu", 1, error)) << error.message();
    ASSERT_TRUE(store.setText("selfExtractor", "linux", error)) << error.message();
}

}  // namespace
}  // namespace farrowdeck::platform
