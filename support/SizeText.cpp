/*
 * Turns a byte count into display text, choosing a plain count, whole KB or MB by magnitude. The
 * one-argument overload reads the locale's separators on each call and passes them to the
 * two-argument one, which does the formatting. Only the MB form uses separators.
 */
#include "support/SizeText.h"

#include <clocale>

namespace farrowdeck {
namespace {

constexpr std::int64_t KiB = 1024;
constexpr std::int64_t MiB = 1024 * 1024;

// The first group takes the one to three digits left over by threes: "1234567" has lead 1 and
// gives "1,234,567". A multiple of three takes 3, since a lead of 0 would put a separator in
// front.
std::string grouped(std::uint64_t value, const std::string& separator)
{
    std::string digits = std::to_string(value);
    std::string result;
    const std::size_t lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    result.append(digits, 0, lead);
    for (std::size_t at = lead; at < digits.size(); at += 3) {
        result += separator;
        result.append(digits, at, 3);
    }
    return result;
}

}  // namespace

NumberSeparators userNumberSeparators()
{
    NumberSeparators separators;
    // A later localeconv or setlocale call may overwrite these strings, so the result holds
    // copies.
    if (const std::lconv* conv = std::localeconv()) {
        if (conv->decimal_point != nullptr && *conv->decimal_point != '\0')
            separators.decimal = conv->decimal_point;
        // The C locale has no grouping character; keep ours then.
        if (conv->thousands_sep != nullptr && *conv->thousands_sep != '\0')
            separators.thousands = conv->thousands_sep;
    }
    return separators;
}

std::string FormatFileSize(std::int64_t size, const NumberSeparators& separators)
{
    // Negative sizes end here too, so the unsigned cast below never sees one.
    if (size < KiB)
        return std::to_string(size) + " byte";
    if (size < MiB) {
        // 1025 gives 2 KB, and 1,048,575 gives "1024 KB".
        const std::int64_t kb = size / KiB + (size % KiB != 0 ? 1 : 0);
        return std::to_string(kb) + " KB";
    }
    const auto bytes = static_cast<std::uint64_t>(size);
    const std::uint64_t whole = bytes / MiB;
    const std::uint64_t rest = bytes % MiB;
    if (rest == 0)
        return grouped(whole, separators.thousands) + " MB";
    // Tenths of the fraction, rounded to nearest with halves going up; the
    // test for a fraction above comes first, so 1,048,577 gives "1.0 MB".
    const std::uint64_t tenths = whole * 10 + (rest * 10 + MiB / 2) / MiB;
    // Rounding may carry into the whole part: 2,097,151 makes 20 tenths, "2.0 MB".
    return grouped(tenths / 10, separators.thousands) + separators.decimal +
           std::to_string(tenths % 10) + " MB";
}

std::string FormatFileSize(std::int64_t size)
{
    return FormatFileSize(size, userNumberSeparators());
}

}  // namespace farrowdeck
