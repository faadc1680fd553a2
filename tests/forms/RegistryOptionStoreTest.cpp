// The options in the Windows registry, through the store the Win32 program
// uses (run under Wine; tests/forms/windows_options.sh reads the key back
// with Windows' reg command).

#include <gtest/gtest.h>

#include "forms/AppOptions.h"
#include "forms/RegistryOptionStore.h"
#include "platform/win32/Settings.h"

namespace farrowdeck::test {
namespace {

// A key of the tests' own, beside the program's.
constexpr char TestKey[] = "Software\\Quorvane\\FarrowdeckFormsTest";

TEST(RegistryOptionStore, AMissingKeyLoadsTheDefaults)
{
    const forms::RegistryOptionStore store("Software\\Quorvane\\FarrowdeckNoSuchKey");
    forms::AppOptions options{0, StubSystem::Linux};
    forms::loadOptions(options, store);
    EXPECT_EQ(options.AddToContextMenu, 1);
    EXPECT_EQ(options.SelfExtractorRunsOn, StubSystem::Windows);
}

TEST(RegistryOptionStore, SavedOptionsLoadBackAndLieUnderTheKey)
{
    for (const forms::AppOptions saved : {forms::AppOptions{1, StubSystem::Windows}, forms::AppOptions{-1, StubSystem::Windows},
                                          forms::AppOptions{0, StubSystem::Linux}}) {
        forms::RegistryOptionStore store(TestKey);
        forms::saveOptions(saved, store);
        forms::AppOptions loaded{42, StubSystem::Windows};
        forms::loadOptions(loaded, forms::RegistryOptionStore(TestKey));
        EXPECT_EQ(loaded.AddToContextMenu, saved.AddToContextMenu);
        EXPECT_EQ(loaded.SelfExtractorRunsOn, saved.SelfExtractorRunsOn);
    }
    // The last one stays for windows_options.sh: 0 and "linux".
}

TEST(RegistryOptionStore, AValueOfAnotherTypeIsIgnored)
{
    platform::SettingsStore raw(std::string(TestKey) + "\\Types");
    std::error_code error;
    ASSERT_TRUE(raw.setText("addToContextMenu", "0", error)) << error.message();
    ASSERT_TRUE(raw.setNumber("selfExtractorRunsOn", 1, error)) << error.message();
    forms::AppOptions loaded{0, StubSystem::Linux};
    forms::loadOptions(loaded, forms::RegistryOptionStore(std::string(TestKey) + "\\Types"));
    EXPECT_EQ(loaded.AddToContextMenu, 1);
    EXPECT_EQ(loaded.SelfExtractorRunsOn, StubSystem::Windows);
}

}  // namespace
}  // namespace farrowdeck::test
