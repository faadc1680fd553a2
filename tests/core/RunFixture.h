#pragma once
// A temporary application folder with a stand-in stub, a source file and a
// recording progress sink, for driving the run.

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "pack/JobRules.h"
#include "pack/SplitJob.h"
#include "support/PathPieces.h"
#include "testkit/TempDir.h"

namespace farrowdeck::test {

struct Recorder {
    std::vector<std::string> operations;
    std::vector<int> percents;
    int finishes = 0;
    int pumps = 0;

    ProgressSink sink()
    {
        ProgressSink s;
        s.onOperation = [this](const std::string& text) { operations.push_back(text); };
        s.onProgress = [this](std::int32_t percent) { percents.push_back(percent); };
        s.onFinish = [this] { ++finishes; };
        return s;
    }
};

// Caps the size of files this process may write, as a full disk would: a
// write past the cap fails with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::int64_t bytes)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = static_cast<rlim_t>(bytes);
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

class RunFixture;
// The header size of a set of source `name` (a path) with `password`, made
// with the fixture's stub.
std::int64_t headerSizeFor(const std::string& name, const std::string& password);

class RunFixture : public ::testing::Test {
public:
    static constexpr std::int64_t StubLength = 1000;

protected:

    void SetUp() override;

    // Writes `bytes` as the source `name` (under the temp folder) and fills
    // the job's figures as preparation does.
    SplitJob prepare(const std::string& name, const std::string& bytes, const std::string& password,
                     bool cryptOnly, std::int64_t splitSize = 0);

    std::string appFolder() const { return m_dir.path() + "/app/"; }
    // What the output folder holds, names only, sorted (leftover private
    // folders of a run included).
    std::vector<std::string> outputFolderEntries() const;
    std::string stubBytes() const;

    TempDir m_dir;
};

}  // namespace farrowdeck::test
