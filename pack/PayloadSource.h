#pragma once
// The pack side of the payload path (docs/payload-path.md): the bytes behind
// the header come out of a chain of stages, the packed file at its head and
// each stage pulling from the one before it. The run pulls from the chain's
// end and cuts what comes out into the set's files.

#include <cstddef>
#include <cstdint>

namespace farrowdeck {

// What length() says of a stage whose output is known only once it has run
// (one that compresses, say).
inline constexpr std::int64_t UnknownLength = -1;

class PayloadSource {
public:
    virtual ~PayloadSource() = default;

    // Puts the next bytes, at most `max`, at `out` and returns their count.
    // Fewer than asked is no end: a caller that wants more pulls again. 0
    // comes back only when nothing is left. Raises PackError.
    virtual std::size_t pull(std::uint8_t* out, std::size_t max) = 0;
    // Whether pull() has bytes left; a stage may have to work to find out.
    // Saying no, the chain makes sure the packed file did not grow.
    virtual bool more() = 0;
    // How many bytes come out in all, or UnknownLength.
    virtual std::int64_t length() const = 0;
};

// Sees the packed file's bytes as they are read, before a stage changes
// them in the same buffer: it keeps what it needs of them before it returns.
class SourceTap {
public:
    virtual void took(const std::uint8_t* bytes, std::size_t count) = 0;

protected:
    ~SourceTap() = default;
};

}  // namespace farrowdeck
