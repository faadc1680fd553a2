#pragma once
// File 0 of a set for Windows as the PE image it is: the packer marks the
// stub's copy with file 0's length, keeps the image checksum right over
// the whole file, and may have file 0 signed (format/PeImage.h says why).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "format/PeImage.h"
#include "pack/SetDigests.h"
#include "platform/File.h"

namespace farrowdeck {

class WindowsImage {
public:
    // Marks the first `count` bytes of file 0 at `head` (the start of the
    // stub, all of its headers among them): records `packedLength`, the
    // length file 0 will have, and clears the checksum field. False, with
    // nothing changed, when the stub is no PE image with room for the
    // record (a stand-in that tests use): it is then copied as it is.
    bool markStub(std::uint8_t* head, std::size_t count, std::int64_t packedLength);

    // Every byte written to file 0, in order, the marked head included.
    void add(const std::uint8_t* bytes, std::size_t count) { m_checksum.add(bytes, count); }

    // Writes the image checksum into `file0`, which holds every byte now;
    // leaves its position at its end. Raises PackError.
    void writeChecksum(platform::File& file0) const;

    // Where the stub's headers end (SizeOfHeaders): what a signing tool
    // changes of a file lies before that, or behind its end.
    std::int64_t headersLength() const { return m_headersLength; }

private:
    format::pe::ImageChecksum m_checksum;
    std::int64_t m_checksumAt = -1;
    std::int64_t m_headersLength = 0;
};

// Called before each block of a long read with the bytes read so far and
// the file's length; false stops the read.
using ReadStep = std::function<bool(std::int64_t done, std::int64_t total)>;

// The SHA-256 of the file at `path`, read from its start; none when `step`
// stopped the read. Raises PackError naming `shownPath`.
std::optional<Digest> digestOfFile(const std::string& path, const std::string& shownPath,
                                   const ReadStep& step = {});

}  // namespace farrowdeck
