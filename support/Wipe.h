#pragma once
// The one way a password, a key or a keystream is cleared before its memory
// goes back or the program moves on. A plain memset of a buffer that is
// never read again is a dead store the compiler may drop; the empty
// assembly statement after it takes the buffer's address and clobbers
// memory, so the compiler must assume the zeros are read and keep them.
// That is the form of glibc's and musl's explicit_bzero, written out here
// because the Windows stub has no C runtime to take it from. C headers
// only; nothing to link.

#include <stddef.h>
#include <string.h>

namespace farrowdeck {

inline void wipeSecret(void* bytes, size_t length)
{
#if defined(__GNUC__) || defined(__clang__)
    memset(bytes, 0, length);
    __asm__ __volatile__("" : : "r"(bytes) : "memory");
#else
    // Stores through a volatile pointer are never dropped.
    volatile unsigned char* at = static_cast<volatile unsigned char*>(bytes);
    for (size_t i = 0; i < length; ++i)
        at[i] = 0;
#endif
}

// Clears a string that held a password, all of its capacity (a shorter
// text may have followed a longer one), and empties it.
template <typename Text>
void wipeText(Text& text)
{
    text.resize(text.capacity());
    wipeSecret(text.data(), text.size() * sizeof *text.data());
    text.clear();
}

// wipeText when the scope ends, however it ends.
template <typename Text>
class WipeOnExit {
public:
    explicit WipeOnExit(Text& text) : m_text(text) {}
    ~WipeOnExit() { wipeText(m_text); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    Text& m_text;
};

}  // namespace farrowdeck
