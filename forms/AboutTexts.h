#pragma once
// The About window's texts and where its links and the menu's pages lead.
// The four variable texts are kept scrambled with AboutKey and unscrambled
// each time the window is shown; every face shows the same.

#include <cstdint>
#include <string>

namespace farrowdeck::forms {

struct AboutTexts {
    std::string author;   // progammerLbl
    std::string website;  // websiteLbl: an address the shell can open
    std::string email;    // emailLbl: without "mailto:"
    std::string notice;   // the bottom notice bar
};

// Unscrambles the stored texts afresh.
AboutTexts aboutTexts();

// The window's fixed captions.
inline constexpr char AboutCaption[] = "About Me";
inline constexpr char AuthorCaption[] = "Author";
inline constexpr char WebsiteCaption[] = "Website";
inline constexpr char EmailCaption[] = "Email";

// Colours as 0xRRGGBB.
inline constexpr std::uint32_t LinkColour = 0x093B90;       // a link at rest, dark blue
inline constexpr std::uint32_t LinkHoverColour = 0x5C83D0;  // under the pointer, lighter blue; also the author
inline constexpr std::uint32_t HeadingFillColour = 0xFBC85F;  // the section headings' rounded rectangle

// What a click on a label does.
enum class AboutTarget { Background, Picture, Website, Email, Other };
enum class AboutClick { Nothing, CloseWindow, OpenLink };

struct AboutAction {
    AboutClick click = AboutClick::Nothing;
    std::string address;  // OpenLink: what the shell is asked to "open"
    bool operator==(const AboutAction&) const = default;
};

// A click on `target`, with the link labels showing `shownWebsite` and
// `shownEmail` now (the link opens exactly what its label shows).
AboutAction aboutClick(AboutTarget target, const std::string& shownWebsite, const std::string& shownEmail);

// The colour of a link label as the pointer enters or leaves it.
std::uint32_t linkColour(bool pointerOver);

// The local help page under the application folder, which ends in its
// separator: <appFolder>help<sep>Farrowdeck.htm.
std::string quickStartPath(const std::string& appFolder);

}  // namespace farrowdeck::forms
