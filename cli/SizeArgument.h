#pragma once
// The SIZE of `pack --split SIZE`: a byte count, or a number with K, M or G
// (also written KB, MB, GB or KiB, MiB, GiB; all 1024-based, any case;
// decimals allowed, rounded as the window rounds a custom size).

#include <cstdint>
#include <string_view>

namespace farrowdeck::cli {

// Raises a usage CliError for anything else.
std::int64_t parseSizeArgument(std::string_view text);

}  // namespace farrowdeck::cli
