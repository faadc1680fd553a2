/*
 * Gives tests a folder of their own and helpers to write, read, generate and list files. The
 * constructor makes the folder and the destructor removes it, so paths from file() are good only
 * while the object lives. The helpers take plain paths and throw on failure, whereas the
 * destructor ignores errors.
 */
#include "testkit/TempDir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace farrowdeck::test {

TempDir::TempDir()
{
#ifdef _WIN32
    // No mkdtemp: a random name, created exclusively.
    std::random_device random;
    for (int attempt = 0;; ++attempt) {
        const auto path = std::filesystem::temp_directory_path() / ("farrowdeck-" + std::to_string(random()));
        std::error_code error;
        // False when the name is already taken, so a folder made by another process is not shared;
        // after 101 tries it gives up.
        if (std::filesystem::create_directory(path, error)) {
            m_path = path.generic_string();
            break;
        }
        if (attempt == 100)
            throw std::runtime_error("cannot make a temporary folder");
    }
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "farrowdeck-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
#endif
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // Tests make folders read-only; give the owner access back first.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // The walk reaches a folder's entry before it opens that folder, so access is back in time
        // for the descent.
        if (it->is_directory(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
    }
    // The walk does not visit m_path itself.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempDir::file(const std::string& name) const
{
    return m_path + "/" + name;
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // One check covers a failed open too, since the write then fails as well.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string patternBytes(std::size_t length, std::uint32_t seed)
{
    std::string bytes(length, '\0');
    // The + 1 gives seed 0 a start other than 0, from which the shifts would yield nothing but
    // zeros. Seed 0 starts at 1, becomes 0x42021 and gives 0x21 as its first byte. A shorter
    // result is a prefix of a longer one with the same seed.
    std::uint32_t state = seed * 2654435761u + 1;
    for (auto& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state);
    }
    return bytes;
}

std::vector<std::string> folderEntries(const std::string& folder)
{
    // Subfolders are listed but not entered. The directory's own order is unspecified, hence the
    // sort.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace farrowdeck::test
