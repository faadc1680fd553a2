// The options' load and save through a store, their failures, and the
// products page a store may name.

#include <gtest/gtest.h>

#include "MemoryOptionStore.h"
#include "forms/AppOptions.h"

namespace farrowdeck::test {
namespace {

using forms::AppOptions;

TEST(AppOptions, LoadTakesWhatIsStoredAndDefaultsTheRest)
{
    // A stored value is either a number or a text, and one of the wrong kind counts as not stored:
    // the text "0" gives the default 1, not 0. Numbers are not narrowed to 0 and 1, so 7 and -3
    // come back as they are. System names are matched by exact case, so "Linux" falls back to
    // Windows.
    struct {
        const char* name;
        std::map<std::string, MemoryOptionStore::Value> stored;
        std::int32_t addToContextMenu;
        StubSystem system;
    } const rows[] = {
        {"nothing stored", {}, 1, StubSystem::Windows},
        {"off", {{"addToContextMenu", 0}}, 0, StubSystem::Windows},
        {"another number is taken unchanged", {{"addToContextMenu", 7}}, 7, StubSystem::Windows},
        {"negative", {{"addToContextMenu", -3}}, -3, StubSystem::Windows},
        {"a text is no number", {{"addToContextMenu", std::string("0")}}, 1, StubSystem::Windows},
        {"linux", {{"selfExtractorRunsOn", std::string("linux")}}, 1, StubSystem::Linux},
        {"windows", {{"selfExtractorRunsOn", std::string("windows")}}, 1, StubSystem::Windows},
        {"anything else is windows", {{"selfExtractorRunsOn", std::string("Linux")}}, 1, StubSystem::Windows},
        {"a number is no system", {{"selfExtractorRunsOn", 1}}, 1, StubSystem::Windows},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        MemoryOptionStore store;
        store.values = row.stored;
        // Whatever the holder held before, loading starts afresh.
        AppOptions options{0, StubSystem::Linux};
        // Both starting values differ from the defaults, so a field that loading left untouched
        // would show. With nothing stored, 0 must turn into 1 and Linux into Windows.
        forms::loadOptions(options, store);
        EXPECT_EQ(options.AddToContextMenu, row.addToContextMenu);
        EXPECT_EQ(options.SelfExtractorRunsOn, row.system);
    }
}

// Strong encryption needs the exact lower-case text "strong"; a missing value, another spelling or
// a number all give the classic choice.
TEST(AppOptions, OnlyAStoredStrongChoosesStrongEncryption)
{
    struct {
        const char* name;
        std::map<std::string, MemoryOptionStore::Value> stored;
        bool strong;
    } const rows[] = {
        {"nothing stored", {}, false},
        {"strong", {{"passwordProtection", std::string("strong")}}, true},
        {"classic", {{"passwordProtection", std::string("classic")}}, false},
        {"another case is classic", {{"passwordProtection", std::string("Strong")}}, false},
        {"a number is no choice", {{"passwordProtection", 1}}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        MemoryOptionStore store;
        store.values = row.stored;
        AppOptions options;
        // The field starts as the opposite of what is expected, so the test passes only if
        // loadOptions writes it in every row, the one with nothing stored included.
        options.StrongEncryption = !row.strong;
        forms::loadOptions(options, store);
        EXPECT_EQ(options.StrongEncryption, row.strong);
    }
}

TEST(AppOptions, SaveWritesEveryValueAndReadsBackTheSame)
{
    // The two sets differ in every field, so a save that wrote a constant for one of them would
    // fail in one of the rounds.
    for (const AppOptions saved : {AppOptions{0, StubSystem::Linux, true}, AppOptions{1, StubSystem::Windows, false}}) {
        MemoryOptionStore store;
        forms::saveOptions(saved, store);
        // All values go out under a single commit, so the store takes them together or not at all.
        EXPECT_EQ(store.commits, 1);
        // Every field starts unlike the saved one: 42 is neither 0 nor 1, and the system and the
        // encryption are turned round. Equality after loading therefore proves that each value
        // went through the store.
        AppOptions loaded{42, saved.SelfExtractorRunsOn == StubSystem::Linux ? StubSystem::Windows
                                                                              : StubSystem::Linux,
                            !saved.StrongEncryption};
        forms::loadOptions(loaded, store);
        EXPECT_EQ(loaded.AddToContextMenu, saved.AddToContextMenu);
        EXPECT_EQ(loaded.SelfExtractorRunsOn, saved.SelfExtractorRunsOn);
        EXPECT_EQ(loaded.StrongEncryption, saved.StrongEncryption);
    }
}

TEST(AppOptions, AFailedSaveNamesTheValueAndRaises)
{
    // The first three rows refuse the write of one key, and the message must name that key. The
    // last row refuses only the commit; that failure belongs to no single value, and the message
    // then names addToContextMenu.
    struct {
        const char* refuseWriteOf;
        bool refuseCommit;
        const char* message;
    } const rows[] = {
        {"addToContextMenu", false, "Failed to set data for 'addToContextMenu'"},
        {"selfExtractorRunsOn", false, "Failed to set data for 'selfExtractorRunsOn'"},
        {"passwordProtection", false, "Failed to set data for 'passwordProtection'"},
        {"", true, "Failed to set data for 'addToContextMenu'"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        MemoryOptionStore store;
        store.refuseWriteOf = row.refuseWriteOf;
        store.refuseCommit = row.refuseCommit;
        try {
            forms::saveOptions(AppOptions{0, StubSystem::Linux}, store);
            // Reached only when saveOptions returns without raising. ADD_FAILURE does not leave
            // the test, so the check of the store below and the remaining rows still run.
            ADD_FAILURE() << "a failed save was taken for a success";
        } catch (const forms::SettingsError& error) {
            // The texts are compared by their characters; EXPECT_EQ on two char pointers would
            // compare addresses.
            EXPECT_STREQ(error.what(), row.message);
        }
        // In the commit row no write was refused, yet nothing may appear in values: writes count
        // only once the commit has succeeded.
        EXPECT_TRUE(store.values.empty()) << "a failed save is not committed";
    }
}

TEST(AppOptions, ProductsPageIsAWebPageOrTheBuiltInOne)
{
    struct {
        const char* stored;  // nullptr: none
        const char* expected;
    } const rows[] = {
        {nullptr, forms::DefaultProductsPage},
        {"https://shop.example.org/product.php", "https://shop.example.org/product.php"},
        {"  http://example.net/tools/product.php\n", "http://example.net/tools/product.php"},
        {"https://example.net/product.php?lang=de", "https://example.net/product.php?lang=de"},
        {"HTTPS://example.net/product.php", "HTTPS://example.net/product.php"},
        {"https://example.net/products.php", forms::DefaultProductsPage},
        {"https://example.net/product.php.exe", forms::DefaultProductsPage},
        {"https://example.net/xproduct.php", forms::DefaultProductsPage},
        {"https://example.net", forms::DefaultProductsPage},
        {"https://example.net?/product.php", forms::DefaultProductsPage},
        {"file:///tmp/product.php", forms::DefaultProductsPage},
        {"/tmp/product.php", forms::DefaultProductsPage},
        {"ftp://example.net/product.php", forms::DefaultProductsPage},
        {"https:///product.php", forms::DefaultProductsPage},
        {"https://user@evil.example/product.php", forms::DefaultProductsPage},
        {"https://example.net/a b/product.php", forms::DefaultProductsPage},
        {"https://example.net/\"&calc/product.php", forms::DefaultProductsPage},
        {"", forms::DefaultProductsPage},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stored ? row.stored : "(none)");
        MemoryOptionStore store;
        // A null row leaves the key out of the store altogether, which is a different case from
        // the last row, where the key is there with an empty text.
        if (row.stored)
            store.values["productsPage"] = std::string(row.stored);
        EXPECT_EQ(forms::productsPage(store), row.expected);
    }
    // The built-in page has to pass the same check as a stored one, so a change to the rule or to
    // the constant that sets them at odds fails here.
    EXPECT_TRUE(forms::isProductsPage(forms::DefaultProductsPage));
}

}  // namespace
}  // namespace farrowdeck::test
