// The option holder against a settings file in a temporary folder.

#include "app/OptionHolder.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace farrowdeck {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

// The store lies two folders down, as the real one does, so a save must
// create them.
std::string settingsPathIn(const TempDir& dir)
{
    return dir.file("config/Quorvane/Farrowdeck.ini");
}

void writeSettings(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    writeFile(path, text);
}

TEST(AppOption, StoreIsQuorvaneFarrowdeckUnderTheUsersConfigFolder)
{
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(configHome, nullptr) << "the test's environment sets XDG_CONFIG_HOME";
    EXPECT_EQ(TVAppOption::defaultSettingsPath().toStdString(),
              std::string(configHome) + "/Quorvane/Farrowdeck.ini");
    EXPECT_EQ(TVAppOption().settingsPath(), TVAppOption::defaultSettingsPath());
}

struct LoadCase {
    const char* name;
    std::optional<std::string> file;  // no file at all when empty
    std::int32_t expected;
};

TEST(AppOption, LoadTakesA32BitIntegerAndOtherwiseOne)
{
    const LoadCase cases[] = {
        {"no settings file", std::nullopt, 1},
        {"file without the value", "[General]\nother=0\n", 1},
        {"zero", "[General]\naddToContextMenu=0\n", 0},
        {"one", "[General]\naddToContextMenu=1\n", 1},
        {"seven is taken unchanged", "[General]\naddToContextMenu=7\n", 7},
        {"negative", "[General]\naddToContextMenu=-3\n", -3},
        {"largest 32-bit value", "[General]\naddToContextMenu=2147483647\n", 2147483647},
        {"past 32 bits", "[General]\naddToContextMenu=4294967296\n", 1},
        {"a word", "[General]\naddToContextMenu=off\n", 1},
        {"a quoted string", "[General]\naddToContextMenu=\"zero\"\n", 1},
        {"digits then letters", "[General]\naddToContextMenu=0x\n", 1},
        {"a fraction", "[General]\naddToContextMenu=0.5\n", 1},
        {"empty", "[General]\naddToContextMenu=\n", 1},
        {"a list", "[General]\naddToContextMenu=0, 0\n", 1},
        {"in another group", "[Other]\naddToContextMenu=0\n", 1},
        {"not an INI file at all", std::string("\x7f" "ELF\x02\x01\x01\0\0garbage", 16), 1},
    };
    for (const LoadCase& row : cases) {
        SCOPED_TRACE(row.name);
        // A folder per row: QSettings caches a file by its path.
        const TempDir dir;
        const std::string path = settingsPathIn(dir);
        if (row.file)
            writeSettings(path, *row.file);
        TVAppOption option(QString::fromStdString(path));
        option.AddToContextMenu = 0;  // Load starts over from 1
        option.Load();
        EXPECT_EQ(option.AddToContextMenu, row.expected);
        EXPECT_EQ(std::filesystem::exists(path), row.file.has_value()) << "Load never writes";
    }
}

TEST(AppOption, SavedChoiceSurvivesARestart)
{
    const TempDir dir;
    const QString path = QString::fromStdString(settingsPathIn(dir));
    for (const std::int32_t choice : {0, 1, 0}) {
        SCOPED_TRACE(choice);
        TVAppOption running(path);
        running.AddToContextMenu = choice;
        running.Save();
        // On disk, not only in QSettings' memory.
        EXPECT_NE(readFile(path.toStdString()).find("addToContextMenu=" + std::to_string(choice)),
                  std::string::npos);
        TVAppOption restarted(path);
        restarted.Load();
        EXPECT_EQ(restarted.AddToContextMenu, choice);
    }
}

TEST(AppOption, SelfExtractorIsWindowsUnlessLinuxIsStored)
{
    const struct {
        const char* name;
        std::optional<std::string> file;
        StubSystem expected;
    } cases[] = {
        {"no settings file", std::nullopt, StubSystem::Windows},
        {"no value", "[General]\naddToContextMenu=0\n", StubSystem::Windows},
        {"linux", "[General]\nselfExtractorRunsOn=linux\n", StubSystem::Linux},
        {"windows", "[General]\nselfExtractorRunsOn=windows\n", StubSystem::Windows},
        {"something else", "[General]\nselfExtractorRunsOn=haiku\n", StubSystem::Windows},
        {"a number", "[General]\nselfExtractorRunsOn=1\n", StubSystem::Windows},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const TempDir dir;
        const std::string path = settingsPathIn(dir);
        if (row.file)
            writeSettings(path, *row.file);
        TVAppOption option(QString::fromStdString(path));
        option.SelfExtractorRunsOn = row.expected == StubSystem::Linux ? StubSystem::Windows : StubSystem::Linux;
        option.Load();
        EXPECT_EQ(option.SelfExtractorRunsOn, row.expected);
    }
    // Saved beside addToContextMenu, and read back after a restart.
    const TempDir dir;
    const QString path = QString::fromStdString(settingsPathIn(dir));
    for (const StubSystem choice : {StubSystem::Linux, StubSystem::Windows}) {
        TVAppOption running(path);
        running.SelfExtractorRunsOn = choice;
        running.Save();
        const std::string text = readFile(path.toStdString());
        EXPECT_NE(text.find(choice == StubSystem::Linux ? "selfExtractorRunsOn=linux" : "selfExtractorRunsOn=windows"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("addToContextMenu="), std::string::npos);
        TVAppOption restarted(path);
        restarted.Load();
        EXPECT_EQ(restarted.SelfExtractorRunsOn, choice);
    }
}

TEST(AppOption, StrongEncryptionOnlyWhenStrongIsStored)
{
    const struct {
        const char* name;
        std::optional<std::string> file;
        bool expected;
    } cases[] = {
        {"no settings file", std::nullopt, false},
        {"no value", "[General]\nselfExtractorRunsOn=linux\n", false},
        {"strong", "[General]\npasswordProtection=strong\n", true},
        {"classic", "[General]\npasswordProtection=classic\n", false},
        {"something else", "[General]\npasswordProtection=STRONG\n", false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const TempDir dir;
        const std::string path = settingsPathIn(dir);
        if (row.file)
            writeSettings(path, *row.file);
        TVAppOption option(QString::fromStdString(path));
        option.StrongEncryption = !row.expected;
        option.Load();
        EXPECT_EQ(option.StrongEncryption, row.expected);
    }
    // Saved beside the other options, and read back after a restart.
    const TempDir dir;
    const QString path = QString::fromStdString(settingsPathIn(dir));
    for (const bool choice : {true, false}) {
        TVAppOption running(path);
        running.StrongEncryption = choice;
        running.SelfExtractorRunsOn = StubSystem::Linux;
        running.Save();
        const std::string text = readFile(path.toStdString());
        EXPECT_NE(text.find(choice ? "passwordProtection=strong" : "passwordProtection=classic"), std::string::npos)
            << text;
        TVAppOption restarted(path);
        restarted.Load();
        EXPECT_EQ(restarted.StrongEncryption, choice);
        EXPECT_EQ(restarted.SelfExtractorRunsOn, StubSystem::Linux);
    }
}

TEST(AppOption, SaveKeepsTheOtherValuesOfTheStore)
{
    const TempDir dir;
    const std::string path = settingsPathIn(dir);
    writeSettings(path, "[General]\nproductsPage=https://shop.example.org/product.php\naddToContextMenu=1\n");
    TVAppOption option(QString::fromStdString(path));
    option.AddToContextMenu = 0;
    option.Save();
    const std::string text = readFile(path);
    EXPECT_NE(text.find("productsPage=https://shop.example.org/product.php"), std::string::npos);
    EXPECT_NE(text.find("addToContextMenu=0"), std::string::npos);
}

TEST(AppOption, FailedWriteRaisesAndIsNotTakenForStored)
{
    struct FailCase {
        const char* name;
        // Arranges the folder so that writing `path` must fail; false when
        // this user cannot be kept from writing that way.
        bool (*arrange)(const TempDir& dir, const std::string& path);
    };
    const FailCase cases[] = {
        {"a file where the folder should be",
         [](const TempDir& dir, const std::string&) {
             writeFile(dir.file("config"), "not a folder");
             return true;
         }},
        {"a folder where the file should be",
         [](const TempDir&, const std::string& path) {
             std::filesystem::create_directories(path);
             return true;
         }},
        {"a read-only folder",
         [](const TempDir&, const std::string& path) {
             if (::geteuid() == 0)
                 return false;  // root writes anyway
             const auto folder = std::filesystem::path(path).parent_path();
             std::filesystem::create_directories(folder);
             writeFile(path, "[General]\naddToContextMenu=1\n");
             ::chmod(folder.c_str(), 0500);
             ::chmod(path.c_str(), 0400);
             return true;
         }},
    };
    for (const FailCase& row : cases) {
        SCOPED_TRACE(row.name);
        const TempDir dir;
        const std::string path = settingsPathIn(dir);
        if (!row.arrange(dir, path))
            continue;
        TVAppOption option(QString::fromStdString(path));
        option.AddToContextMenu = 0;
        try {
            option.Save();
            ADD_FAILURE() << "Save reported success";
        } catch (const SettingsError& error) {
            EXPECT_STREQ(error.what(), "Failed to set data for 'addToContextMenu'");
        }
        // The program's handlers show PackError; this one is one of them.
        EXPECT_THROW(option.Save(), PackError);
        TVAppOption restarted(QString::fromStdString(path));
        restarted.Load();
        EXPECT_EQ(restarted.AddToContextMenu, 1) << "nothing was stored";
    }
}

TEST(AppOption, ProductsPageIsAWebAddressEndingInProductPhp)
{
    struct PageCase {
        const char* stored;  // nullptr: no value
        const char* expected;
    };
    const PageCase cases[] = {
        {nullptr, DefaultProductsPage},
        {"https://shop.example.org/product.php", "https://shop.example.org/product.php"},
        {"http://example.net/tools/product.php", "http://example.net/tools/product.php"},
        {"https://example.net/products.php", DefaultProductsPage},
        {"https://example.net/product.php.exe", DefaultProductsPage},
        {"file:///tmp/product.php", DefaultProductsPage},
        {"/tmp/product.php", DefaultProductsPage},
        {"ftp://example.net/product.php", DefaultProductsPage},
        {"https:///product.php", DefaultProductsPage},
        {"", DefaultProductsPage},
    };
    for (const PageCase& row : cases) {
        SCOPED_TRACE(row.stored ? row.stored : "(none)");
        const TempDir dir;
        const std::string path = settingsPathIn(dir);
        if (row.stored)
            writeSettings(path, std::string("[General]\nproductsPage=") + row.stored + "\n");
        const TVAppOption option(QString::fromStdString(path));
        EXPECT_EQ(option.productsPage().toString().toStdString(), row.expected);
    }
    EXPECT_EQ(QUrl(QString::fromLatin1(DefaultProductsPage)).path().section(QLatin1Char('/'), -1),
              QStringLiteral("product.php"));
}

}  // namespace
}  // namespace farrowdeck
