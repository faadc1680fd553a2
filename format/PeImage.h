#pragma once
// What a set for Windows changes in the program at the head of file 0, and
// how its readers find those changes again. C headers only: the stubs read
// this too.
//
// File 0 of a set for Windows is a PE image with the set's data behind its
// last section. The packer keeps the image well formed: it writes the PE
// checksum over the whole of file 0, and records file 0's length in the DOS
// header's reserved words, which no loader reads. A publisher may sign
// file 0 afterwards; a signing tool pads the file to a multiple of 8 bytes
// and appends the certificate table, so that record is what tells the
// readers where the data ended before (the padding is zeros, and so may be
// the data's last bytes).

#include <stddef.h>
#include <stdint.h>

namespace farrowdeck::format::pe {

inline constexpr size_t DosHeaderSize = 64;
// e_lfanew: where the "PE\0\0" signature is.
inline constexpr size_t PeOffsetAt = 0x3c;
// The COFF file header follows the signature; the optional header follows it.
inline constexpr size_t OptionalHeaderAt = 4 + 20;
// Offsets inside the optional header (the same for PE32 and PE32+).
inline constexpr size_t ChecksumAt = 64;
// The certificate table's entry among the data directories of a PE32+
// optional header (PE32's are 16 bytes earlier).
inline constexpr size_t Pe32PlusCertificateEntryAt = 112 + 4 * 8;
inline constexpr uint16_t Pe32PlusMagic = 0x20b;
inline constexpr uint16_t MachineAmd64 = 0x8664;

// The record of file 0's length as packed, in the DOS header's e_res2
// words (0x28 to 0x3b): a mark, then the length as 8 bytes little-endian.
inline constexpr size_t PackedLengthAt = 0x28;
inline constexpr uint8_t PackedLengthMark[4] = {'F', 'd', 'k', 'L'};
inline constexpr size_t PackedLengthRecordSize = 4 + 8;
// Signing tools align the certificate table to 8 bytes.
inline constexpr int64_t CertificateAlignment = 8;

// The PE image checksum, fed with the file's bytes in order (any split),
// the checksum field's own four bytes given as zeros: the 16-bit
// little-endian words summed with their carries folded back, plus the
// file's length.
class ImageChecksum {
public:
    void add(const uint8_t* bytes, size_t count)
    {
        size_t at = 0;
        if (m_odd && count > 0) {
            addWord(static_cast<uint32_t>(m_pending) | static_cast<uint32_t>(bytes[0]) << 8);
            m_odd = false;
            at = 1;
        }
        // Sixty-four bit sums of whole words, folded at the end: the same
        // result as folding after each word, and far faster.
        uint64_t sum = 0;
        for (; at + 1 < count; at += 2)
            sum += static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8;
        while (sum >> 16)
            sum = (sum & 0xffff) + (sum >> 16);
        addWord(static_cast<uint32_t>(sum));
        if (at < count) {
            m_pending = bytes[at];
            m_odd = true;
        }
        m_length += count;
    }

    // The checksum of a file of the bytes added.
    uint32_t finish() const
    {
        uint32_t sum = m_sum;
        if (m_odd) {
            sum += m_pending;
            sum = (sum & 0xffff) + (sum >> 16);
        }
        return static_cast<uint32_t>((sum & 0xffff) + m_length);
    }

private:
    void addWord(uint32_t word)
    {
        m_sum += word;
        m_sum = (m_sum & 0xffff) + (m_sum >> 16);
    }

    uint32_t m_sum = 0;
    uint64_t m_length = 0;
    uint8_t m_pending = 0;
    bool m_odd = false;
};

}  // namespace farrowdeck::format::pe
