#pragma once
// The summary window's figures and lines for a prepared job. Each line is an
// item the face places as it likes: a caption and, for the figures, a value
// beside it. A line the face does not know (a later option's) it shows
// below the others as caption and value.

#include <string>
#include <vector>

#include "pack/SplitJob.h"
#include "support/SizeText.h"

namespace farrowdeck::forms {

enum class SummaryItem {
    FileSize,   // "File size   : " and the source's size
    StubSize,   // "Stub size : " and the stub and header together
    Split,      // "Split Size :" and the split size, or "Do not split, crypt only" alone
    FileCount,  // split mode: "<n> files will be created"
    Checksums,  // "Plus the checksum file <name>.sha256"
    System,     // "The set runs on Windows" or "... Linux"
    Protection, // "Password: classic scrambling" or "Password: strong encryption";
                // classic's value is ClassicReadableNote, shown under it
};

// The classic scrambling's password can be read back from the header.
inline constexpr char ClassicReadableNote[] = "(classic: readable from the set)";

struct SummaryLine {
    SummaryItem item;
    std::string caption;
    std::string value;  // empty for a line that is all caption
    bool operator==(const SummaryLine&) const = default;
};

struct SummaryLines {
    std::vector<SummaryLine> lines;  // in the order they are shown

    // The line for `item`; nullptr when the job has none (a crypt-only job
    // has no file count, a job without checksum file no checksum line).
    const SummaryLine* find(SummaryItem item) const;
    // find(item)'s caption or value, empty when there is no such line.
    std::string caption(SummaryItem item) const;
    std::string value(SummaryItem item) const;
};

// The lines for `job` after its figures are filled in (fillJobFigures).
SummaryLines summaryLines(const SplitJob& job, const NumberSeparators& separators);

// The checksum file's name for the job's set: <stem>.sha256 beside file 0.
std::string checksumFileName(const SplitJob& job);

}  // namespace farrowdeck::forms
