#pragma once
// A temporary application folder with a stand-in stub, a source file and a
// recording progress sink, for driving the run.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/JobRules.h"
#include "archive/SplitJob.h"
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
    std::string stubBytes() const;

    TempDir m_dir;
};

}  // namespace farrowdeck::test
