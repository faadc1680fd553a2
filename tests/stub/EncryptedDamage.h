#pragma once
// Encrypted sets packed once by the real command line, and the damage
// table every reader (the command line, both stubs) must refuse: each row
// changes a copy of a set and says what a reader has to answer.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pack/SplitJob.h"
#include "testkit/TempDir.h"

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

// The damage table's suite for the sets of `System`'s stub: the sets are
// packed once for the suite, and each case damages a copy of one in a
// folder of its own.
template <StubSystem System, typename Case>
class EncryptedDamageSuite : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite()
    {
        s_sets = std::make_unique<TempDir>();
        s_packed = packEncryptedSets(s_sets->path(), System, &s_problem);
    }
    static void TearDownTestSuite() { s_sets.reset(); }

    // A copy of the row's set (with its checksum file when `withManifest`)
    // with the row's damage done, file 0's path in `*file0`; and an empty
    // folder for the reader's output, whose path it returns. `stubPath`:
    // the stub at the head of the set.
    std::string damagedCopy(const DamageRow& row, bool withManifest, const std::string& stubPath,
                            std::string* file0)
    {
        const std::string set = m_dir.file("set");
        *file0 = copySet(s_sets->path(), row.wholeSet, withManifest, set);
        row.damage(set, *file0, static_cast<long long>(std::filesystem::file_size(stubPath)));
        const std::string out = m_dir.file("out");
        std::filesystem::create_directories(out);
        return out;
    }

    static inline std::unique_ptr<TempDir> s_sets;
    static inline bool s_packed = false;
    static inline std::string s_problem;
    TempDir m_dir;
};

}  // namespace farrowdeck::test
