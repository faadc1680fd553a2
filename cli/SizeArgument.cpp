/*
 * Turns a size typed by the user into bytes. The text is cut into a leading number and a unit,
 * with spaces between them skipped. Without a unit the number is read as an exact integer; with
 * one it is computed as a long double and left to customSplitSize, which applies the unit.
 * Malformed or oversized input, including a PackError from that call, ends as a usage error
 * quoting the text.
 */
#include "cli/SizeArgument.h"

#include <cctype>
#include <charconv>
#include <optional>
#include <string>
#include <utility>

#include "pack/PackError.h"
#include "pack/JobRules.h"
#include "cli/CliError.h"

namespace farrowdeck::cli {
namespace {

// Every unit is 1024-based, as in the window: K, KB and KiB are one thing.
constexpr std::pair<std::string_view, SizeUnit> UnitNames[] = {
    {"K", SizeUnit::KB}, {"KB", SizeUnit::KB}, {"KiB", SizeUnit::KB},
    {"M", SizeUnit::MB}, {"MB", SizeUnit::MB}, {"MiB", SizeUnit::MB},
    {"G", SizeUnit::GB}, {"GB", SizeUnit::GB}, {"GiB", SizeUnit::GB},
};

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The casts matter: std::toupper is undefined for negative values, which a plain char
        // outside ASCII can have.
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Wants at least one digit and at most one point: "5", ".5" and "5." pass, while an empty text,
// "." and "1.2.3" do not.
bool isDecimalNumber(std::string_view text)
{
    bool digits = false;
    bool point = false;
    for (char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c)))
            digits = true;
        else if (c == '.' && !point)
            point = true;
        else
            return false;
    }
    return digits;
}

// The number's value; "." is the decimal point whatever the user's region,
// so scripts read the same everywhere.
long double decimalValue(std::string_view number)
{
    // Expects text that passed isDecimalNumber. Digits gather as one whole number and are divided
    // once at the end: "1.5" gives value 15 and scale 10, so 1.5.
    long double value = 0;
    long double scale = 1;
    bool fraction = false;
    for (char c : number) {
        if (c == '.') {
            fraction = true;
            continue;
        }
        value = value * 10 + (c - '0');
        if (fraction)
            scale *= 10;
    }
    return value / scale;
}

}  // namespace

// "1.5 GB" splits into "1.5" and "GB". A sign or a leading space leaves the number empty, so "-1"
// is refused.
std::int64_t parseSizeArgument(std::string_view text)
{
    const auto bad = [&] {
        return usageError("'" + std::string(text) +
                          "' is not a size: give a byte count, or a number with K, M or G "
                          "(also KB, KiB ...)");
    };
    std::size_t numberEnd = 0;
    while (numberEnd < text.size() &&
           (std::isdigit(static_cast<unsigned char>(text[numberEnd])) || text[numberEnd] == '.'))
        ++numberEnd;
    const std::string_view number = text.substr(0, numberEnd);
    std::string_view unit = text.substr(numberEnd);
    while (!unit.empty() && unit.front() == ' ')
        unit.remove_prefix(1);
    if (!isDecimalNumber(number))
        throw bad();

    if (unit.empty()) {
        std::int64_t bytes = 0;
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), bytes);
        // Tested first, because an oversized number deserves its own message: 9223372036854775808
        // is one more than std::int64_t holds.
        if (error == std::errc::result_out_of_range)
            throw usageError("'" + std::string(text) + "' is too large a size");
        // "10.5" stops at the point with digits left over, and ".5" yields no integer at all; both
        // are refused without a unit.
        if (error != std::errc() || end != number.data() + number.size())
            throw bad();  // a fraction of a byte
        return bytes;
    }

    std::optional<SizeUnit> sizeUnit;
    // No early exit is needed: the names differ even when case is ignored, so at most one matches.
    for (const auto& [name, meaning] : UnitNames) {
        if (equalsIgnoringCase(unit, name))
            sizeUnit = meaning;
    }
    if (!sizeUnit)
        throw bad();
    const long double value = decimalValue(number);
    try {
        return customSplitSize(value, *sizeUnit);
    } catch (const PackError&) {
        throw usageError("'" + std::string(text) + "' is too large a size");
    }
}

}  // namespace farrowdeck::cli
