#pragma once
// An independent reader of sets for the tests: it follows the layout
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

// The PE image checksum of `file` as the loader's documentation gives it,
// word by word (the checksum field's own bytes count as zeros), written
// here again so that the packer's own is not taken on trust.
std::uint32_t imageChecksum(const std::string& file);

// The first bytes that `file0`, a set headed by `stub`, must have: the
// stub's own bytes, and for a Windows stub (a PE image) the packer's
// record of file 0's length ("FdkL" and 8 bytes little-endian in the DOS
// header at 0x28) and the image checksum over all of file 0.
std::string stubAsCarried(const std::string& stub, const std::string& file0);

// The stored byte at position j of a file's payload for a source byte.
std::uint8_t scrambledByte(std::uint8_t source, const std::string& password, std::int64_t j);

}  // namespace farrowdeck::test
