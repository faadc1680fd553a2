/*
 * Packs four encrypted template sets with the real command line, hands out copies of them, and
 * supplies the table of edits that spoil a copy. EncryptedDamageSuite calls packEncryptedSets
 * once, then for each case copySet, then the row's damage function on the copy, so the templates
 * stay intact for later cases. The pieces share no variables, only the folder and file names on
 * disk and the password constant. The offsets in the table rest on the input sizes and split size
 * chosen when packing.
 */
#include "stub/EncryptedDamage.h"

#include <filesystem>
#include <fstream>

#include "format/Sealed.h"
#include "testkit/Process.h"
#include "testkit/TempDir.h"

namespace farrowdeck::test {
namespace {

namespace fs = std::filesystem;
using format::sealed::HeaderLength;
// 65,552 bytes. Chunk n of a set that fits in one file starts at stub length + HeaderLength + n *
// Chunk; only the last chunk may be shorter.
constexpr long long Chunk = 65536 + 16;  // a sealed chunk with its tag

// A negative offset counts back from the end: -1 in a 1,000-byte file is byte 999. The XOR changes
// the byte whatever it held, and at() throws if the offset misses the file.
void flipBit(const std::string& path, long long offset)
{
    std::string bytes = readFile(path);
    if (offset < 0)
        offset += static_cast<long long>(bytes.size());
    bytes.at(static_cast<std::size_t>(offset)) ^= 0x04;
    writeFile(path, bytes);
}

// Counts from the start only, and changes nothing if the byte already holds the value.
void setByte(const std::string& path, long long offset, char value)
{
    std::string bytes = readFile(path);
    bytes.at(static_cast<std::size_t>(offset)) = value;
    writeFile(path, bytes);
}

// A negative change cuts bytes off the end and must not exceed the file's size, or the unsigned
// subtraction wraps; a positive one appends filler.
void resize(const std::string& path, long long change)
{
    std::string bytes = readFile(path);
    if (change < 0)
        bytes.resize(bytes.size() - static_cast<std::size_t>(-change));
    else
        bytes.append(static_cast<std::size_t>(change), '\x5a');
    writeFile(path, bytes);
}

std::string setName(bool whole) { return whole ? "whole" : "split"; }

}  // namespace

// Stops at the first pack that fails, leaving the earlier folders in place; *problem is set only
// then.
bool packEncryptedSets(const std::string& folder, StubSystem system, std::string* problem)
{
    writeFile(folder + "/pw", std::string(DamagePassword) + "\n");
    // 400,000 bytes: seven chunks; split at 150 KiB the set has four files.
    writeFile(folder + "/report.pdf", patternBytes(400'000, 7));
    // 300,000 bytes need at least five chunks, so the second and third, which the rows remove or
    // swap, are full-sized and not the last.
    writeFile(folder + "/whole.bin", patternBytes(300'000, 8));
    // The four passes fill split-m, whole-m, split-n and whole-n, the names copySet puts together
    // again.
    for (const bool manifest : {true, false}) {
        for (const bool whole : {false, true}) {
            const std::string out = folder + "/" + setName(whole) + (manifest ? "-m" : "-n");
            fs::create_directories(out);
            std::vector<std::string> argv{FD_CLI_PATH, "pack", folder + (whole ? "/whole.bin" : "/report.pdf"),
                                          "--encrypt", "--password-file", folder + "/pw", "--output-dir", out,
                                          "--quiet", "--for", system == StubSystem::Linux ? "linux" : "windows"};
            if (whole)
                argv.push_back("--crypt-only");
            else
                argv.insert(argv.end(), {"--split", "150K"});
            if (!manifest)
                argv.push_back("--no-manifest");
            const ProcessResult packed = runProcess(argv);
            if (packed.exitCode != 0) {
                *problem = "pack failed: " + packed.err;
                return false;
            }
        }
    }
    return true;
}

std::string copySet(const std::string& folder, bool wholeSet, bool withManifest, const std::string& target)
{
    const std::string from = folder + "/" + setName(wholeSet) + (withManifest ? "-m" : "-n");
    fs::create_directories(target);
    // copy_file throws if the name already exists, so the target must not hold an earlier copy.
    for (const auto& entry : fs::directory_iterator(from))
        fs::copy_file(entry.path(), target + "/" + entry.path().filename().string());
    return target + (wholeSet ? "/whole.exe" : "/report.exe");
}

// The table is built on the first call and lives until exit, so references to its rows stay valid.
const std::vector<DamageRow>& damageRows()
{
    const char* checksum0 = "report.exe is damaged: its checksum does not match report.sha256";
    const char* checksumWhole = "whole.exe is damaged: its checksum does not match whole.sha256";
    // The two status and message pairs are with and without the checksum file. Where a checksum
    // covers the damage it is reported as such, status 4. Without one, a changed salt or first
    // chunk cannot be told from a wrong password, hence status 3; later damage stays 4 because the
    // first chunk has already opened.
    static const std::vector<DamageRow> rows = {
        {"header_salt_bit", false,
         [](const std::string&, const std::string& file0, long long s) { flipBit(file0, s + 30); }, DamagePassword,
         4, checksum0, 3, "Wrong password"},
        {"header_unknown_version", false,
         [](const std::string&, const std::string& file0, long long s) { setByte(file0, s + 8, 2); }, DamagePassword,
         4, "damaged or unsupported", 4, "damaged or unsupported"},
        {"header_kdf_memory_beyond_limit", false,
         [](const std::string&, const std::string& file0, long long s) { setByte(file0, s + 10, 30); },
         DamagePassword, 4, "out of range", 4, "out of range"},
        {"first_chunk_bit", false,
         [](const std::string&, const std::string& file0, long long s) { flipBit(file0, s + HeaderLength + 100); },
         DamagePassword, 4, checksum0, 3, "Wrong password"},
        {"middle_chunk_bit", false,
         [](const std::string& folder, const std::string&, long long) { flipBit(folder + "/report.2", 70'000); },
         DamagePassword, 4, "report.2 is damaged: its checksum", 4, "report.2"},
        {"last_chunk_bit", false,
         [](const std::string& folder, const std::string&, long long) { flipBit(folder + "/report.3", -100); },
         DamagePassword, 4, "report.3 is damaged: its checksum", 4, "report.3"},
        {"last_tag_bit", false,
         [](const std::string& folder, const std::string&, long long) { flipBit(folder + "/report.3", -1); },
         DamagePassword, 4, "report.3 is damaged: its checksum", 4, "report.3"},
        {"middle_part_cut_short", false,
         [](const std::string& folder, const std::string&, long long) { resize(folder + "/report.2", -100); },
         DamagePassword, 4, "report.2 is 100 bytes short", 4, "report.2 is 100 bytes short"},
        {"last_part_cut_short", false,
         [](const std::string& folder, const std::string&, long long) { resize(folder + "/report.3", -20); },
         DamagePassword, 4, "report.3 is damaged: its checksum", 4, "report.3"},
        {"middle_part_lengthened", false,
         [](const std::string& folder, const std::string&, long long) { resize(folder + "/report.1", 1); },
         DamagePassword, 4, "report.1 is 1 byte too long", 4, "report.1 is 1 byte too long"},
        {"byte_appended_to_last_part", false,
         [](const std::string& folder, const std::string&, long long) { resize(folder + "/report.3", 1); },
         DamagePassword, 4, "report.3 is damaged: its checksum", 4, "report.3"},
        {"chunk_removed", true,
         [](const std::string&, const std::string& file0, long long s) {
             std::string bytes = readFile(file0);
             // Cuts out the third chunk, 131,104 bytes past the header. The first two still open,
             // so the password is accepted and the failure shows only where a later chunk sits in
             // its place.
             bytes.erase(static_cast<std::size_t>(s + HeaderLength + 2 * Chunk), static_cast<std::size_t>(Chunk));
             writeFile(file0, bytes);
         },
         DamagePassword, 4, checksumWhole, 4, "whole.exe is damaged: its encrypted data does not authenticate"},
        {"two_chunks_swapped", true,
         [](const std::string&, const std::string& file0, long long s) {
             std::string bytes = readFile(file0);
             // Start of the second chunk, 65,552 bytes past the header; the third follows
             // directly.
             const auto first = static_cast<std::size_t>(s + HeaderLength + Chunk);
             const std::string one = bytes.substr(first, Chunk);
             bytes.replace(first, Chunk, bytes.substr(first + Chunk, Chunk));
             // Both pieces are Chunk bytes long, so the file keeps its length and each chunk stays
             // whole; only their order is wrong.
             bytes.replace(first + Chunk, Chunk, one);
             writeFile(file0, bytes);
         },
         DamagePassword, 4, checksumWhole, 4, "whole.exe is damaged: its encrypted data does not authenticate"},
        {"byte_appended_to_whole_set", true,
         [](const std::string&, const std::string& file0, long long) { resize(file0, 1); }, DamagePassword, 4,
         checksumWhole, 4, "whole.exe is damaged"},
        {"wrong_password", false, [](const std::string&, const std::string&, long long) {}, "Quokka-Sekret-43", 3,
         "Wrong password", 3, "Wrong password"},
        {"empty_password", false, [](const std::string&, const std::string&, long long) {}, "", 3, "assword", 3,
         "assword"},
    };
    return rows;
}

}  // namespace farrowdeck::test
