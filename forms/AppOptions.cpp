/*
 * Moves the options between an AppOptions and the store the caller hands in, and picks the
 * products page's address. Loading sets the defaults first and lets only recognised stored values
 * replace them. Saving writes the values one after another, commits last and throws at the first
 * failure. The stored page address must pass a check of its text alone, otherwise the built-in one
 * is used.
 */
#include "forms/AppOptions.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace farrowdeck::forms {
namespace {

// Text of blanks only gives an empty string: begin reaches end and the second loop does not run.
// The casts are needed because isspace is undefined for negative char values.
std::string trimmed(const std::string& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

[[noreturn]] void failed(const char* name)
{
    throw SettingsError(std::string("Failed to set data for '") + name + "'");
}

}  // namespace

void loadOptions(AppOptions& options, const OptionStore& store)
{
    // Set before any reading, so that a missing entry gives the default and not what the caller's
    // struct held before.
    options.AddToContextMenu = 1;
    options.SelfExtractorRunsOn = StubSystem::Windows;
    options.StrongEncryption = false;
    if (const auto stored = store.number(AddToContextMenuValueName))
        options.AddToContextMenu = *stored;
    // The comparison is exact: a stored "Linux" keeps Windows.
    if (const auto system = store.text(SelfExtractorValueName); system && *system == "linux")
        options.SelfExtractorRunsOn = StubSystem::Linux;
    if (const auto protection = store.text(PasswordProtectionValueName); protection && *protection == "strong")
        options.StrongEncryption = true;
}

// The first failed write throws, so the values after it are not tried and commit is not reached.
void saveOptions(const AppOptions& options, OptionStore& store)
{
    if (!store.setNumber(AddToContextMenuValueName, options.AddToContextMenu))
        failed(AddToContextMenuValueName);
    if (!store.setText(SelfExtractorValueName,
                       options.SelfExtractorRunsOn == StubSystem::Linux ? "linux" : "windows"))
        failed(SelfExtractorValueName);
    if (!store.setText(PasswordProtectionValueName, options.StrongEncryption ? "strong" : "classic"))
        failed(PasswordProtectionValueName);
    if (!store.commit())
        failed(AddToContextMenuValueName);
}

bool isProductsPage(const std::string& address)
{
    // Nothing that a shell or a URL parser could read two ways.
    for (const unsigned char c : address)
        if (c <= ' ' || c == 0x7f || c == '\\' || c == '"' || c == '<' || c == '>' || c == '`')
            return false;
    const std::size_t colon = address.find("://");
    if (colon == std::string::npos)
        return false;
    const std::string scheme = lower(address.substr(0, colon));
    if (scheme != "https" && scheme != "http")
        return false;
    const std::size_t hostStart = colon + 3;
    const std::size_t hostEnd = address.find_first_of("/?#", hostStart);
    // With no delimiter hostEnd is npos; the count is then still larger than what is left, and
    // substr stops at the end.
    const std::string authority = address.substr(hostStart, hostEnd - hostStart);
    // A host is needed; user information ("user@") has no place in it.
    if (authority.empty() || authority.find('@') != std::string::npos || authority.front() == ':')
        return false;
    if (hostEnd == std::string::npos || address[hostEnd] != '/')
        return false;
    // The query and fragment are cut off, so "/x?y=/product.php" cannot qualify by its query.
    const std::size_t pathEnd = address.find_first_of("?#", hostEnd);
    const std::string path = address.substr(hostEnd, pathEnd - hostEnd);
    constexpr std::string_view page = "/product.php";
    // The size test comes first to keep the subtraction from wrapping. The page's leading slash
    // makes "/myproduct.php" fail.
    return path.size() >= page.size() && path.compare(path.size() - page.size(), page.size(), page) == 0;
}

std::string productsPage(const OptionStore& store)
{
    if (const auto stored = store.text(ProductsPageValueName)) {
        // Trimmed first because isProductsPage refuses an address with a blank anywhere in it.
        const std::string address = trimmed(*stored);
        if (isProductsPage(address))
            return address;
    }
    return DefaultProductsPage;
}

}  // namespace farrowdeck::forms
