#pragma once
// Sets packed by the real run with a copy of the real stub, and the stub run
// as a program on them.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "format/Header.h"
#include "pack/SplitJob.h"
#include "testkit/Process.h"
#include "testkit/TempDir.h"

namespace farrowdeck::test {

// The stubs that the build produced (bin/stubL/stub, bin/stubW/stub.exe).
std::string builtStubPath();
std::string builtWindowsStubPath();

// Split sizes that ask for something other than a number.
inline constexpr std::int64_t CryptOnly = 0;
inline constexpr std::int64_t SplitAtHeaderSize = -1;

struct PackedSet {
    std::string file0;
    std::vector<std::string> parts;  // <stem>.1 ... in order
    SplitJob job;
};

class StubFixture : public ::testing::Test {
protected:
    void SetUp() override;

    // Which stub pack() puts at the head of file 0 and craft() uses; the
    // Linux one unless a fixture asks otherwise (before SetUp).
    StubSystem m_system = StubSystem::Linux;
    // The key pack() signs file 0 with; none unless a test sets one.
    SigningKey m_signing;
    // Whether pack() encrypts (with a password; scrypt's N kept low).
    bool m_encrypt = false;

    // Packs `bytes` as the source file `name` with the run, into setFolder().
    // `splitSize` is a byte count, CryptOnly or SplitAtHeaderSize.
    PackedSet pack(const std::string& name, const std::string& bytes, const std::string& password,
                   std::int64_t splitSize);

    // file 0 made by hand: the stub, `header` and `payload`, executable.
    std::string craft(const std::string& fileName, const format::ArchiveHeader& header,
                      const std::string& payload);
    std::string craftRaw(const std::string& fileName, const std::string& afterStub);

    // Runs `file0` with `args`; FARROWDECK_PASSWORD, DISPLAY and
    // WAYLAND_DISPLAY are unset unless `options` sets them.
    ProcessResult runStub(const std::string& file0, const std::vector<std::string>& args = {},
                          ProcessOptions options = {});

    std::string stubBytes() const { return m_stubBytes; }
    std::string setFolder() const { return m_dir.path() + "/set"; }
    std::string outFolder() const { return m_dir.path() + "/out"; }
    std::string appFolder() const { return m_dir.path() + "/app/"; }

    TempDir m_dir;

private:
    std::string m_stubBytes;
};

format::ArchiveHeader makeHeader(std::int32_t partFileCount, const std::string& baseName,
                                 const std::string& extension, const std::string& password = "");
std::string headerBytes(const format::ArchiveHeader& header);

// Environment that hands the stub a password.
ProcessOptions withPassword(const std::string& password);

// farrowdeck-cli with `args`; without a password in `options` it gets none
// from the test's own environment either.
ProcessResult runCli(const std::vector<std::string>& args, ProcessOptions options = {});

// How often `what` stands in `text`: a message said once, not twice.
std::size_t occurrences(const std::string& text, const std::string& what);

}  // namespace farrowdeck::test
