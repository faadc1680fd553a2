#pragma once
// The stages of the pack side's payload path and the one place that builds
// their chain from the job (docs/payload-path.md): the packed file, then the
// classic scrambling or the seal; nothing more without a password.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pack/PayloadSlicer.h"
#include "pack/PayloadSource.h"
#include "pack/SplitJob.h"
#include "platform/File.h"

namespace farrowdeck {

// The packed file, which preparation measured: it gives exactly that many
// bytes, and raises PackError when it is shorter or, asked for more at
// its end, longer.
class FileSource final : public PayloadSource {
public:
    // Opens `path`; raises PackError when it cannot.
    FileSource(const std::string& path, std::int64_t size);

    std::size_t pull(std::uint8_t* out, std::size_t max) override;
    bool more() override;
    std::int64_t length() const override { return m_size; }

    // The bytes read so far.
    std::int64_t consumed() const { return m_read; }
    // Hands every byte read to `tap` too (none: no one).
    void setTap(SourceTap* tap) { m_tap = tap; }
    void close();

private:
    platform::File m_file;
    std::string m_path;
    std::int64_t m_size = 0;
    std::int64_t m_read = 0;
    SourceTap* m_tap = nullptr;
    bool m_endChecked = false;
};

// The classic scrambling: the password's keystream (format/Keystream.h),
// which starts again at every multiple of CopyBlockSize within each file of
// the set, XORed in place over what the stage before gives. It follows the
// set's geometry itself, so pulls of any length scramble alike.
class ScrambleStage final : public PayloadSource {
public:
    // The password must not be empty.
    ScrambleStage(PayloadSource& plain, const std::string& password, const SliceGeometry& geometry);
    ~ScrambleStage() override;
    ScrambleStage(const ScrambleStage&) = delete;
    ScrambleStage& operator=(const ScrambleStage&) = delete;

    std::size_t pull(std::uint8_t* out, std::size_t max) override;
    bool more() override { return m_plain.more(); }
    std::int64_t length() const override { return m_plain.length(); }

private:
    void scramble(std::uint8_t* data, std::size_t count);

    PayloadSource& m_plain;
    SliceGeometry m_geometry;
    std::unique_ptr<std::uint8_t[]> m_pattern;
    std::size_t m_patternLength = 0;
    std::int64_t m_at = 0;  // payload bytes scrambled so far
};

// Where the checksum file's digest of the packed file comes from.
enum class FileDigest {
    FromOutput,  // the chain hands the file's bytes on as they are
    FromTap,     // a stage changes them: the file's tap keeps them
    None,        // the checksum file names no packed file (an encrypted set)
};

struct PayloadChain {
    std::vector<std::unique_ptr<PayloadSource>> stages;  // the file first; each pulls from the one before
    FileSource* file = nullptr;
    PayloadSource* end = nullptr;  // what the run pulls from
    std::vector<std::uint8_t> header;  // the set's header, written after the stub
    FileDigest fileDigest = FileDigest::FromOutput;
};

// Opens the job's source and builds the chain and the header for the job's
// kind of set; `announce` tells a step that takes a while before it starts.
// Raises PackError.
PayloadChain buildPayloadChain(const SplitJob& job, const std::string& password,
                               const std::function<void(const std::string&)>& announce);

}  // namespace farrowdeck
