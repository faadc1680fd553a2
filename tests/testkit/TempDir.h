#pragma once
// A temporary folder removed with everything in it when the test ends.

#include <cstdint>
#include <string>
#include <vector>

namespace farrowdeck::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    // path() + "/" + name
    std::string file(const std::string& name) const;

private:
    std::string m_path;
};

void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);
// The names in `folder`, sorted.
std::vector<std::string> folderEntries(const std::string& folder);
// Bytes that differ from position to position and from seed to seed.
std::string patternBytes(std::size_t length, std::uint32_t seed = 1);

}  // namespace farrowdeck::test
