#pragma once
// The state of one packing job, and the callbacks through which the run
// reports. One of each lives beside the main window (or the command line)
// for the life of the program.

#include <cstdint>
#include <functional>
#include <string>

#include "farrowdeck/Version.h"
#include "format/Sealed.h"

namespace farrowdeck {

// The system the set's self-extractor runs on.
enum class StubSystem { Windows, Linux };

// Who signs file 0 of a set for Windows (pack/Signing.h).
struct SigningKey {
    std::string certificate;   // the certificate (and its chain), PEM or DER; empty: no signing
    std::string key;           // its private key
    std::string passwordFile;  // empty, or a file whose first line unlocks the key
};

struct SplitJob {
    std::string appFolder;   // the program's folder, with its trailing separator
    std::string sourcePath;
    std::string baseName;    // the source's file name without its extension
    std::string outputPath;  // file 0 of the set
    bool cryptOnly = false;
    // Strong encryption (docs/encrypted-sets.md) instead of the classic
    // scrambling; always with a password.
    bool encrypt = false;
    // scrypt's N as a power of two for an encrypted set; tests lower it.
    std::uint8_t kdfLogN = format::sealed::DefaultLogN;
    std::int64_t splitSize = 0;
    std::int64_t headerSize = 0;  // stub length plus header length
    std::int64_t fileSize = 0;
    // The bytes behind the header: fileSize, or in an encrypted set the
    // sealed stream's length (format/Sealed.h). The set's geometry is
    // worked out from it.
    std::int64_t payloadSize = 0;
    std::int64_t remaining = 0;   // payloadSize + headerSize on entry to the run
    std::int32_t partCount = 0;   // files of a split set; 0 in crypt-only mode
    bool cancelRequested = false;
    // The user agreed to replace the files of the set that exist already;
    // without it the run refuses to write over anything.
    bool replaceExisting = false;
    // The checksum file <stem>.sha256 is written as one more file of the set.
    bool writeChecksums = true;
    StubSystem stubSystem = StubSystem::Windows;  // which stub heads file 0
    // The caller holds the lock on the set's name (platform::SetNameLock)
    // since before it looked for existing files; otherwise the run takes
    // it itself before its own look.
    bool nameLocked = false;
    // File 0 of a set for Windows is signed with this key as the last step
    // before the set takes its names (the checksum file covers the signed
    // bytes).
    SigningKey signing;
};

// Each slot may be empty; the run tests it before calling.
struct ProgressSink {
    std::function<void(std::int32_t percent)> onProgress;
    std::function<void()> onFinish;
    std::function<void(const std::string& text)> onOperation;

    void clear() { *this = ProgressSink{}; }
};

inline const char* stubRelativePath(StubSystem system)
{
    return system == StubSystem::Linux ? LinuxStubRelativePath : WindowsStubRelativePath;
}

}  // namespace farrowdeck
