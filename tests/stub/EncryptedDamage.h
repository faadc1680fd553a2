#pragma once
// Encrypted sets packed once by the real command line, and the damage
// table every reader (the command line, both stubs) must refuse: each row
// changes a copy of a set and says what a reader has to answer.

#include <functional>
#include <string>
#include <vector>

#include "pack/SplitJob.h"

namespace farrowdeck::test {

inline constexpr char DamagePassword[] = "Quokka-Sekret-42";

// The two sets a row starts from: `report.exe` split into four files (the
// first chunk in file 0, the last in report.3) and a crypt-only `whole.exe`.
struct EncryptedSets {
    std::string folder;  // holds split/ and whole/, each with and without the checksum file
};

// Packs the sets for `system` into `folder` (with `withManifest` the
// checksum file too). Returns false with a message on failure.
bool packEncryptedSets(const std::string& folder, StubSystem system, std::string* problem);

struct DamageRow {
    const char* label;
    bool wholeSet;  // the crypt-only set, else the split one
    // Changes the set in `folder` (file 0 is at `file0`, S its stub's length).
    std::function<void(const std::string& folder, const std::string& file0, long long stubLength)> damage;
    const char* password;  // what the reader is given
    int statusWithManifest;
    const char* messageWithManifest;
    int statusWithout;
    const char* messageWithout;
};

const std::vector<DamageRow>& damageRows();

// Copies the template set (split or whole, with or without its checksum
// file) into `target` and returns file 0's path there.
std::string copySet(const std::string& folder, bool wholeSet, bool withManifest, const std::string& target);

}  // namespace farrowdeck::test
