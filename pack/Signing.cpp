#include "pack/Signing.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "format/Conventions.h"
#include "format/Header.h"
#include "pack/PackError.h"
#include "platform/File.h"
#include "platform/Process.h"
#include "read/SetReader.h"

namespace farrowdeck {
namespace {

[[noreturn]] void fail(const std::string& message)
{
    throw PackError(message);
}

// The signer's last line that says something, for the error message.
std::string lastWords(const std::string& output)
{
    std::string line;
    std::size_t end = output.size();
    // Goes backwards line by line past blank ones: for "bad key\n\n" two empty lines are skipped
    // before "bad key" is returned. Output with no text gives an empty string.
    while (end > 0 && line.empty()) {
        const std::size_t start = output.rfind('\n', end - 1);
        const std::size_t from = start == std::string::npos ? 0 : start + 1;
        line = output.substr(from, end - from);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        end = start == std::string::npos ? 0 : start;
    }
    return line;
}

// Removes the signer's output on every way out.
struct Scratch {
    std::string path;
    ~Scratch()
    {
        std::error_code ignored;
        platform::removeFile(path, ignored);
    }
};

struct Hashing {
    // Creation can fail and leave null here; signFirstFile tests for that before the first use.
    digest::Hasher* hasher = digest::createHasher();
    ~Hashing() { digest::destroyHasher(hasher); }
};

}  // namespace

std::string signingProgram()
{
    std::string program = platform::findProgram(SigningProgram);
    if (program.empty())
        fail(std::string("Cannot sign the set: ") + SigningProgram +
             " is not installed (on Debian and Ubuntu: apt-get install osslsigncode)");
    return program;
}

Digest signFirstFile(const std::string& path, const std::string& shownPath, std::int64_t packedLength,
                     std::int64_t headersLength, const SigningKey& key, const std::string& scratchPath)
{
    const std::string cannot = "Cannot sign " + shownPath;
    std::vector<std::string> arguments{"sign", "-certs", key.certificate, "-key", key.key};
    if (!key.passwordFile.empty()) {
        arguments.push_back("-readpass");
        arguments.push_back(key.passwordFile);
    }
    for (const char* argument : {"-h", "sha256", "-in"})
        arguments.push_back(argument);
    arguments.push_back(path);
    arguments.push_back("-out");
    arguments.push_back(scratchPath);
    const Scratch scratch{scratchPath};
    std::string output;
    std::error_code error;
    // The signer and whatever it runs never see the set's password.
    const int status =
        platform::runProgram(signingProgram(), arguments, output, error, {format::PasswordVariable});
    if (status < 0)
        fail(cannot + ": " + SigningProgram + " did not start (" + error.message() + ")");
    if (status != 0)
        fail(cannot + ": " + SigningProgram + " failed (" + lastWords(output) + ")");

    // What the signer wrote must be the set's reader's file 0: the same
    // data, then a signature that the reader sets apart.
    auto setReader = std::make_unique<reader::SetReader>();
    reader::ReadError readError;
    if (reader::openSet(setReader.get(), scratchPath.c_str(), &readError) != reader::Status::Ok)
        fail(cannot + ": what " + SigningProgram + " wrote is no set (" + readError.message + ")");
    const bool signedWhole = setReader->info.firstFileLength == packedLength && setReader->info.signatureLength > 0;
    reader::closeSet(setReader.get());
    if (!signedWhole)
        fail(cannot + ": " + SigningProgram + " did not append a signature to it");

    platform::File signedFile = platform::File::openRead(scratchPath, error);
    platform::File file0 = platform::File::openWrite(path, error);
    platform::File original = platform::File::openRead(path, error);
    if (!signedFile.isOpen() || !file0.isOpen() || !original.isOpen())
        fail(cannot + " (" + error.message() + ")");
    Hashing hashing;
    if (!hashing.hasher)
        throw std::bad_alloc();
    const auto chunk = std::make_unique<std::uint8_t[]>(format::CopyBlockSize);
    const auto before = std::make_unique<std::uint8_t[]>(format::CopyBlockSize);
    for (std::int64_t at = 0;;) {
        const std::int64_t got = signedFile.read(chunk.get(), format::CopyBlockSize, error);
        if (got < 0)
            fail(cannot + " (" + error.message() + ")");
        if (got == 0)
            break;
        digest::addBytes(hashing.hasher, chunk.get(), static_cast<std::size_t>(got));
        // The headers are taken as they are; the data must be what was
        // packed; the signature is new.
        const std::int64_t known = std::clamp<std::int64_t>(packedLength - at, 0, got);
        if (known > 0 && original.read(before.get(), known, error) != known)
            fail(cannot + " (" + (error ? error.message() : std::string("it became shorter")) + ")");
        const std::int64_t headers = std::clamp<std::int64_t>(headersLength - at, 0, known);
        if (std::memcmp(chunk.get() + headers, before.get() + headers, static_cast<std::size_t>(known - headers)) != 0)
            fail(cannot + ": " + SigningProgram + " changed the set's data");
        const bool writes = headers > 0 || got > known;
        if (writes && (!file0.seekTo(at, error) || !file0.write(chunk.get(), headers, error) ||
                       !file0.seekTo(at + known, error) ||
                       !file0.write(chunk.get() + known, got - known, error)))
            fail("Fatal error, cannot write file (" + error.message() + ")");
        at += got;
    }
    if (!file0.close(error))
        fail("Fatal error, cannot write file (" + error.message() + ")");
    Digest digest{};
    digest::finishDigest(hashing.hasher, digest.data());
    return digest;
}

}  // namespace farrowdeck
