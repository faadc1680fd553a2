#include "forms/AboutTexts.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "farrowdeck/Version.h"
#include "format/Header.h"
#include "support/PathPieces.h"
#include "support/Xor.h"

namespace farrowdeck::forms {
namespace {

// The key of the About texts; the set header's HeaderKey is another.
constexpr char AboutKey[] = "tR8%mZ2v";
// sizeof counts the terminating zero. Were it part of the key, every ninth byte would be XORed
// with zero and stay as it was.
constexpr std::size_t AboutKeyLength = sizeof(AboutKey) - 1;
static_assert(AboutKeyLength == 8);
static_assert(std::string_view(AboutKey) != std::string_view(format::HeaderKey));

// The texts are scrambled by the compiler, so only the scrambled bytes reach
// the program. A scrambled byte may be zero: always use the full length.
template <std::size_t N>
struct ScrambledText {
    // N includes the literal's terminator, so "abc" (N = 4) is held as 3 bytes.
    std::array<char, N - 1> bytes{};
    std::string_view view() const { return {bytes.data(), bytes.size()}; }
};

template <std::size_t N>
consteval ScrambledText<N> scrambled(const char (&plain)[N])
{
    ScrambledText<N> text;
    // The bound leaves the terminator out. The key starts again at i = 8.
    for (std::size_t i = 0; i + 1 < N; ++i)
        text.bytes[i] = static_cast<char>(plain[i] ^ AboutKey[i % AboutKeyLength]);
    return text;
}

constexpr auto AuthorText = scrambled("The Farrowdeck developers");
constexpr auto WebsiteText = scrambled("https://quorvane.example/");
constexpr auto EmailText = scrambled("farrowdeck@quorvane.example");
constexpr auto NoticeText = scrambled("Version " FARROWDECK_VERSION " - free to use and share");

std::string unscrambled(std::string_view stored)
{
    // XOR with the same key, lined up from the first byte, restores the text.
    return XorStringCopy(stored, std::string_view(AboutKey, AboutKeyLength));
}

}  // namespace

AboutTexts aboutTexts()
{
    return {unscrambled(AuthorText.view()), unscrambled(WebsiteText.view()), unscrambled(EmailText.view()),
            unscrambled(NoticeText.view())};
}

AboutAction aboutClick(AboutTarget target, const std::string& shownWebsite, const std::string& shownEmail)
{
    switch (target) {
    case AboutTarget::Background:
    case AboutTarget::Picture:
        return {AboutClick::CloseWindow, {}};
    case AboutTarget::Website:
        return {AboutClick::OpenLink, shownWebsite};
    case AboutTarget::Email:
        return {AboutClick::OpenLink, "mailto:" + shownEmail};
    case AboutTarget::Other:
        break;
    }
    // Reached for Other: click is Nothing and the address is empty.
    return {};
}

std::uint32_t linkColour(bool pointerOver)
{
    return pointerOver ? LinkHoverColour : LinkColour;
}

std::string quickStartPath(const std::string& appFolder)
{
    const char separator = pathSeparator(NativePathStyle);
    // Nothing is put between the folder and "help": with "/" as separator "/opt/app/" gives
    // "/opt/app/help/Farrowdeck.htm", but "/opt/app" would give "/opt/apphelp/Farrowdeck.htm".
    return appFolder + "help" + separator + "Farrowdeck.htm";
}

}  // namespace farrowdeck::forms
