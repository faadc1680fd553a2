#pragma once
// An independent reader of archive sets for the tests: it follows the layout
// byte by byte without the production reader or the fast keystream, so the
// writer is checked against the rule itself.

#include <cstdint>
#include <string>
#include <vector>

namespace farrowdeck::test {

struct ReadBackSet {
    std::int32_t partFileCount = 0;
    std::string extension;
    std::string password;  // unscrambled
    std::string baseName;
    std::vector<std::int64_t> fileSizes;  // file 0 first
    std::string payload;                  // unscrambled source bytes
};

// Reads file 0 (whose first `stubLength` bytes are the stub) and its parts.
ReadBackSet readBackSet(const std::string& file0, std::int64_t stubLength);

// The stored byte at position j of a file's payload for a source byte.
std::uint8_t scrambledByte(std::uint8_t source, const std::string& password, std::int64_t j);

}  // namespace farrowdeck::test
