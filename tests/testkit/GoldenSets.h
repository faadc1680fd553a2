#pragma once
// The golden sets under tests/golden: what each was made from (sets.tsv)
// and the bytes stored for it, which leave out the stub so that a new stub
// leaves them as they are. See tests/golden/README.md.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace farrowdeck::test {

struct GoldenSet {
    std::string folder;          // under tests/golden
    std::string source;          // the source's file name
    std::string password;        // empty: none
    std::string passwordVia;     // file, stdin, variable or none
    std::int64_t splitPastStub;  // file 0's length less the stub's; 0 for crypt only
    std::string system;          // windows or linux: the stub it was packed with

    // The source's name less its last extension: "<stem>.exe", "<stem>.1", ...
    std::string stem() const;
    // A file of the set's folder, and the source's stored copy.
    std::string path(const std::string& name) const;
    std::string sourcePath() const;
    // The stored part files' names, <stem>.1 first.
    std::vector<std::string> partNames() const;
    // The stored checksum lines: the part files' and the source's, each
    // with its line feed; file 0's depends on the stub and is not stored.
    std::string checksumLines() const;
};

void PrintTo(const GoldenSet& set, std::ostream* out);

// tests/golden in the source tree.
std::string goldenFolder();

// The rows of sets.tsv.
std::vector<GoldenSet> goldenSets();

// The set whole again in `folder`: file 0 (the stub at `stubPath`, then the
// stored tail, executable), the part files and <stem>.sha256 with file 0's
// line first, as the packer writes it. Returns file 0's path.
std::string rebuildGoldenSet(const GoldenSet& set, const std::string& stubPath, const std::string& folder);

// `name`'s line as sha256sum writes it, computed by sha256sum in `folder`.
std::string sha256sumLine(const std::string& folder, const std::string& name);

}  // namespace farrowdeck::test
