#pragma once
// The program's remembered options, how they are loaded and saved, and the
// products page a store may name. The values live in a store the face
// hands in: the registry on Windows (RegistryOptionStore), an INI file
// through QSettings in the Qt program. New options join AppOptions and the
// two functions below, and every face remembers them alike.

#include <cstdint>
#include <optional>
#include <string>

#include "pack/PackError.h"
#include "pack/SplitJob.h"

namespace farrowdeck::forms {

// Names inside the store.
inline constexpr char AddToContextMenuValueName[] = "addToContextMenu";
inline constexpr char SelfExtractorValueName[] = "selfExtractorRunsOn";  // "windows" or "linux"
inline constexpr char ProductsPageValueName[] = "productsPage";
inline constexpr char PasswordProtectionValueName[] = "passwordProtection";  // "classic" or "strong"
inline constexpr char DefaultProductsPage[] = "https://quorvane.example/product.php";

// A settings write that did not reach the store. It derives from the
// program's user-visible error so that every handler that shows an
// PackError shows this one too.
class SettingsError : public PackError {
public:
    using PackError::PackError;
};

// Named numbers and texts, as a face keeps them.
class OptionStore {
public:
    virtual ~OptionStore() = default;
    // Nothing when the value is missing, of another type or no 32-bit
    // integer.
    virtual std::optional<std::int32_t> number(const std::string& name) const = 0;
    virtual std::optional<std::string> text(const std::string& name) const = 0;
    // False when the value could not be written.
    virtual bool setNumber(const std::string& name, std::int32_t value) = 0;
    virtual bool setText(const std::string& name, const std::string& value) = 0;
    // Makes sure what was set has reached the store; false when not.
    virtual bool commit() = 0;
};

struct AppOptions {
    // 0: the context-menu entry is off; any other value: on.
    std::int32_t AddToContextMenu = 1;
    // The system the self-extractor at the head of every set runs on.
    StubSystem SelfExtractorRunsOn = StubSystem::Windows;
    // What the password does: the classic scrambling (false) or strong
    // encryption (docs/encrypted-sets.md).
    bool StrongEncryption = false;
};

// Reads the stored values; anything missing, unreadable or not a 32-bit
// integer leaves AddToContextMenu at 1, anything but "linux" leaves
// SelfExtractorRunsOn at Windows, anything but "strong" leaves the classic
// scrambling. Never fails.
void loadOptions(AppOptions& options, const OptionStore& store);

// Writes every value and commits; raises SettingsError "Failed to set data
// for '<name>'" naming the value that failed ("addToContextMenu" when the
// commit did).
void saveOptions(const AppOptions& options, OptionStore& store);

// Whether `address` may serve as the products page: an http or https
// address with a host, whose path ends in "/product.php". Only a web page:
// a file or another scheme handed to the shell could start a program.
bool isProductsPage(const std::string& address);

// The store's "productsPage" (blanks around it ignored) when isProductsPage
// accepts it, else DefaultProductsPage.
std::string productsPage(const OptionStore& store);

}  // namespace farrowdeck::forms
