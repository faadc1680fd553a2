// The progress window's protocol without a window: the one-shot timer, the
// run inside its tick, Cancel and the close box before and during the run,
// the error shown while the window is still up, and a real run driven
// through it.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "farrowdeck/Version.h"
#include "forms/ProgressProtocol.h"
#include "testkit/TempDir.h"

namespace farrowdeck::test {
namespace {

using forms::ProgressProtocol;

// Writes down what the protocol asks, in order; `onPump` stands for what
// the user does while messages are pumped.
class RecordingFace final : public forms::ProgressFace {
public:
    std::vector<std::string> calls;
    std::function<void()> onPump;
    int modalEnds = 0;

    void showOperation(const std::string& text) override { calls.push_back("operation " + text); }
    void showPercent(std::int32_t percent) override { calls.push_back("percent " + std::to_string(percent)); }
    void armTimer() override { calls.push_back("arm"); }
    void disarmTimer() override { calls.push_back("disarm"); }
    void pumpMessages() override
    {
        calls.push_back("pump");
        if (onPump)
            onPump();
    }
    void showError(const std::string& text) override { calls.push_back("error " + text); }
    void endModal(int result) override
    {
        calls.push_back("end " + std::to_string(result));
        ++modalEnds;
    }
};

using Calls = std::vector<std::string>;

TEST(ProgressProtocol, TheRunStartsFromTheTickAndTheWindowGoesAfterIt)
{
    SplitJob job;
    RecordingFace face;
    ProgressProtocol protocol(job, face);
    protocol.onStart = [&] {
        EXPECT_TRUE(protocol.isRunning());
        face.calls.push_back("run");
        protocol.finish();  // the run's last step
        face.calls.push_back("run returns");
    };
    protocol.shown();
    protocol.timerTick();
    EXPECT_EQ(face.calls, (Calls{"arm", "disarm", "pump", "run", "run returns", "end 2"}));
    EXPECT_FALSE(protocol.isRunning());
}

TEST(ProgressProtocol, CloseBeforeTheTickEndsTheShowingAndNoRunTakesPlace)
{
    SplitJob job;
    RecordingFace face;
    ProgressProtocol protocol(job, face);
    int runs = 0;
    protocol.onStart = [&] { ++runs; };
    protocol.shown();
    protocol.closeRequested();
    EXPECT_EQ(face.calls, (Calls{"arm", "disarm", "end 2"}));
    EXPECT_EQ(runs, 0);
}

TEST(ProgressProtocol, CancelBeforeTheTickDoesNotPreventTheStart)
{
    SplitJob job;
    RecordingFace face;
    ProgressProtocol protocol(job, face);
    bool sawCancel = false;
    protocol.onStart = [&] {
        sawCancel = job.cancelRequested;
        protocol.finish();
    };
    protocol.shown();
    protocol.cancelPressed();
    EXPECT_EQ(face.modalEnds, 0) << "Cancel never closes the window by itself";
    protocol.timerTick();
    EXPECT_TRUE(sawCancel);
    EXPECT_EQ(face.modalEnds, 1);
}

TEST(ProgressProtocol, CloseAndCancelDuringTheRunWaitForItsEnd)
{
    SplitJob job;
    RecordingFace face;
    ProgressProtocol protocol(job, face);
    int blocks = 0;
    protocol.onStart = [&] {
        // The user closes the window, then presses Cancel twice, while the
        // run pumps between its blocks.
        for (; blocks < 3; ++blocks) {
            protocol.changeProgress(blocks * 40);
            face.pumpMessages();
            if (blocks == 0)
                protocol.closeRequested();
            if (blocks >= 1)
                protocol.cancelPressed();
            EXPECT_EQ(face.modalEnds, 0) << "the window went during the run";
        }
        protocol.finish();
    };
    protocol.shown();
    protocol.timerTick();
    EXPECT_EQ(blocks, 3) << "a close request stopped the run";
    EXPECT_TRUE(job.cancelRequested);
    EXPECT_EQ(face.modalEnds, 1);
    EXPECT_EQ(face.calls.back(), "end 2");
}

TEST(ProgressProtocol, WithoutAStartTheTickOnlyPumps)
{
    SplitJob job;
    RecordingFace face;
    ProgressProtocol protocol(job, face);
    protocol.shown();
    protocol.timerTick();
    protocol.cancelPressed();
    EXPECT_EQ(face.calls, (Calls{"arm", "disarm", "pump"}));
    // Only the close box ends it.
    protocol.closeRequested();
    EXPECT_EQ(face.modalEnds, 1);
}

TEST(ProgressProtocol, AFailedRunShowsItsErrorBeforeTheWindowGoes)
{
    SplitJob job;
    RecordingFace face;
    ProgressProtocol protocol(job, face);
    protocol.onStart = [&] {
        protocol.finish();  // on every way out, before the error leaves the run
        throw std::runtime_error("Cannot create /x/report.1");
    };
    protocol.shown();
    EXPECT_NO_THROW(protocol.timerTick());
    EXPECT_EQ(face.calls, (Calls{"arm", "disarm", "pump", "error Cannot create /x/report.1.", "end 2"}));
}

TEST(ProgressProtocol, PercentOutsideTheBarsRangeMovesNothing)
{
    SplitJob job;
    RecordingFace face;
    ProgressProtocol protocol(job, face);
    for (const int percent : {0, 100, -1, 101, 57})
        protocol.changeProgress(percent);
    EXPECT_EQ(face.calls, (Calls{"percent 0", "percent 100", "percent 57"}));
}

TEST(ProgressProtocol, FinishOutsideTheRunClosesAtOnce)
{
    SplitJob job;
    RecordingFace face;
    ProgressProtocol protocol(job, face);
    protocol.finish();
    EXPECT_EQ(face.calls, (Calls{"end 2"}));
}

TEST(RunBinding, BindsTheSinkForTheShowingAndUnbindsItAfter)
{
    SplitJob job;
    job.cancelRequested = true;  // left from an earlier run
    RecordingFace face;
    ProgressProtocol protocol(job, face);
    ProgressSink sink;
    int runs = 0;
    {
        const forms::RunBinding binding(job, sink, protocol, [&] { ++runs; });
        EXPECT_FALSE(job.cancelRequested);
        ASSERT_TRUE(sink.onOperation && sink.onProgress && sink.onFinish);
        sink.onOperation("Copying stub");
        sink.onProgress(12);
        sink.onFinish();
        ASSERT_TRUE(protocol.onStart);
        protocol.onStart();
    }
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(face.calls, (Calls{"operation Copying stub", "percent 12", "end 2"}));
    EXPECT_FALSE(sink.onOperation || sink.onProgress || sink.onFinish)
        << "the sink still points at a window that is gone";
}

// A real run through the protocol, with a stub and a source on disk.
// The run's pump is paced: the first report pumps, later ones only once the
// interval has passed since the last pump.
TEST(PacedPump, PumpsAtFirstAndThenOncePerInterval)
{
    using std::chrono::milliseconds;
    std::chrono::steady_clock::time_point now{};
    int pumps = 0;
    forms::PacedPump pump([&] { ++pumps; }, milliseconds(20), [&] { return now; });
    const struct {
        int at;  // ms
        int pumpsAfter;
    } rows[] = {{0, 1}, {5, 1}, {19, 1}, {20, 2}, {21, 2}, {39, 2}, {40, 3}, {500, 4}, {501, 4}};
    for (const auto& row : rows) {
        now = std::chrono::steady_clock::time_point{} + milliseconds(row.at);
        pump();
        EXPECT_EQ(pumps, row.pumpsAfter) << "at " << row.at << " ms";
    }
}

// The bar follows the run's reports when the window's messages are pumped,
// at most once per bar interval, to the latest percent and only when it
// changed; a new operation and the end take the latest percent at once.
TEST(PacedReports, TheBarMovesAtItsPaceWhenMessagesArePumped)
{
    using std::chrono::milliseconds;
    std::chrono::steady_clock::time_point now{};
    Calls window;
    ProgressSink windowSink;
    windowSink.onProgress = [&](std::int32_t percent) { window.push_back("bar " + std::to_string(percent)); };
    windowSink.onOperation = [&](const std::string& text) { window.push_back("operation " + text); };
    windowSink.onFinish = [&] { window.push_back("finish"); };
    forms::PacedReports reports(windowSink, [&] { window.push_back("pump"); }, milliseconds(20), milliseconds(100),
                                [&] { return now; });
    const ProgressSink run = reports.sink();

    const struct {
        int at;            // ms
        const char* step;  // "p N": the run reports N; "pump"; "op X"; "finish"
        Calls shown;       // what reaches the window
    } rows[] = {
        {0, "op Copying stub", {"operation Copying stub"}},
        {0, "pump", {"pump"}},  // no percent yet: the messages only
        {1, "p 1", {}},
        {2, "pump", {}},  // within the pump's interval
        {3, "p 2", {}},
        {25, "p 3", {}},
        {25, "pump", {"bar 3", "pump"}},  // the latest of the three
        {30, "p 4", {}},
        {46, "pump", {"pump"}},   // the bar moved 21 ms ago
        {124, "pump", {"pump"}},  // and 99 ms ago
        {150, "pump", {"bar 4", "pump"}},
        {160, "p 4", {}},
        {250, "pump", {"pump"}},  // unchanged: the bar stays put
        {251, "p 100", {}},
        {252, "op Checksumming", {"bar 100", "operation Checksumming"}},  // the stage ends full
        {253, "p 0", {}},
        {300, "pump", {"pump"}},
        {301, "p 50", {}},
        {310, "finish", {"bar 50", "finish"}},
        {500, "pump", {"pump"}},  // nothing new to show
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.at) + " ms: " + row.step);
        now = std::chrono::steady_clock::time_point{} + milliseconds(row.at);
        window.clear();
        const std::string step = row.step;
        if (step.rfind("p ", 0) == 0)
            run.onProgress(std::stoi(step.substr(2)));
        else if (step == "pump")
            reports.pump();
        else if (step.rfind("op ", 0) == 0)
            run.onOperation(step.substr(3));
        else
            run.onFinish();
        EXPECT_EQ(window, row.shown);
    }
}

class RealRun : public ::testing::Test {
protected:
    RealRun()
    {
        const std::string stub = m_app.path() + "/" + WindowsStubRelativePath;
        std::filesystem::create_directories(std::filesystem::path(stub).parent_path());
        writeFile(stub, std::string(4096, 'S'));
        writeFile(m_source.file("data.bin"), patternBytes(3'500'000));
        job.appFolder = m_app.path() + "/";
        job.sourcePath = m_source.file("data.bin");
        job.baseName = "data";
        job.outputPath = out.file("data.exe");
        job.fileSize = 3'500'000;
        job.headerSize = 4096 + 7 + 4 + 2 + 4;  // stub, then ".bin", "pw", "data"
        job.remaining = job.fileSize + job.headerSize;
        job.cryptOnly = true;
    }

    TempDir m_app;
    TempDir m_source;
    TempDir out;
    SplitJob job;
};

TEST_F(RealRun, ReportsThroughTheWindowAndEndsIt)
{
    RecordingFace face;
    ProgressProtocol protocol(job, face);
    ProgressSink sink;
    const forms::RunBinding binding(job, sink, protocol, [&] { forms::goSplit(job, "pw", sink, face); });
    protocol.shown();
    protocol.timerTick();
    EXPECT_EQ(face.modalEnds, 1);
    ASSERT_GE(face.calls.size(), 6u);
    EXPECT_EQ(face.calls[3], "operation Copying stub");
    EXPECT_EQ(face.calls.back(), "end 2");
    EXPECT_EQ(std::filesystem::file_size(out.file("data.exe")), 3'500'000u + job.headerSize);
    // The set and its checksum file, and no private folder left behind.
    EXPECT_EQ(folderEntries(out.path()), (std::vector<std::string>{"data.exe", "data.sha256"}));
}

TEST_F(RealRun, CancelPressedWhileItPumpsStopsItAndLeavesNothing)
{
    RecordingFace face;
    ProgressProtocol protocol(job, face);
    ProgressSink sink;
    const forms::RunBinding binding(job, sink, protocol, [&] { forms::goSplit(job, "pw", sink, face); });
    int pumps = 0;
    face.onPump = [&] {
        if (++pumps == 2)  // the first pump is the tick's, the second the run's first
            protocol.cancelPressed();
    };
    protocol.shown();
    protocol.timerTick();
    EXPECT_EQ(face.modalEnds, 1);
    EXPECT_EQ(folderEntries(out.path()), std::vector<std::string>{}) << "a cancelled run left files behind";
}

}  // namespace
}  // namespace farrowdeck::test
