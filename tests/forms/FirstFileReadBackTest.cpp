// File 0 of a set for Windows carries its image checksum in its head, so the
// checksum file's digest of it is taken from the finished file. That read
// belongs to the run as much as the writing: the progress window shows it,
// its messages are pumped (Cancel and the close box stay live), and a
// cancel pressed meanwhile leaves nothing. Driven through the progress
// window's protocol with the real run and a stand-in PE stub.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "forms/ProgressProtocol.h"
#include "format/PeImage.h"
#include "pack/JobRules.h"
#include "pack/SplitRun.h"
#include "testkit/TempDir.h"
#ifndef _WIN32
#include "testkit/Process.h"
#endif

namespace farrowdeck::test {
namespace {

constexpr std::size_t StubLength = 4096;
constexpr std::size_t PeAt = 0x80;

// The least of a PE image that the packer marks: "MZ", the PE signature
// where e_lfanew says, room for the packed-length record and a checksum
// field; the rest is filler.
std::string peStandIn()
{
    std::string stub = patternBytes(StubLength, 9);
    const auto put32 = [&stub](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            stub[at + i] = static_cast<char>(value >> (8 * i));
    };
    stub[0] = 'M';
    stub[1] = 'Z';
    std::fill_n(stub.begin() + format::pe::PackedLengthAt, format::pe::PackedLengthRecordSize, '\0');
    put32(format::pe::PeOffsetAt, PeAt);
    stub.replace(PeAt, 4, std::string("PE\0\0", 4));
    const std::size_t optional = PeAt + format::pe::OptionalHeaderAt;
    put32(optional + 60, 0x400);  // SizeOfHeaders
    return stub;
}

// What the window was asked, with the operation on show at each pump.
struct Window final : forms::ProgressFace {
    std::string operation;
    std::vector<std::int32_t> percents;  // since the last operation
    std::vector<std::string> pumpedDuring;
    std::function<void()> onPump;
    int modalEnds = 0;

    void showOperation(const std::string& text) override
    {
        operation = text;
        percents.clear();
    }
    void showPercent(std::int32_t percent) override { percents.push_back(percent); }
    void armTimer() override {}
    void disarmTimer() override {}
    void pumpMessages() override
    {
        pumpedDuring.push_back(operation);
        if (onPump)
            onPump();
    }
    void showError(const std::string& text) override { ADD_FAILURE() << "error box: " << text; }
    void endModal(int) override { ++modalEnds; }
};

struct Mode {
    const char* label;
    bool cryptOnly;
    std::int64_t splitSize;
    std::int64_t file0Length;  // what the read-back covers
};

void PrintTo(const Mode& c, std::ostream* out) { *out << c.label; }

constexpr std::int64_t SourceLength = 3'500'000;

class FirstFileReadBack : public ::testing::TestWithParam<Mode> {
protected:
    FirstFileReadBack()
    {
        const std::string stub = m_app.path() + "/" + WindowsStubRelativePath;
        std::filesystem::create_directories(std::filesystem::path(stub).parent_path());
        writeFile(stub, peStandIn());
        writeFile(m_source.file("data.bin"), patternBytes(SourceLength, 4));
        job.appFolder = m_app.path() + "/";
        job.cryptOnly = GetParam().cryptOnly;
        job.splitSize = GetParam().splitSize;
        fillJobFigures(job, m_source.file("data.bin"), "pw");
        job.outputPath = outputPathFor(m_out.path(), job.baseName);
    }

    // The run as the window starts it from its tick, pumping after every
    // report (the desktop paces that; here every pump shows).
    RunOutcome runThroughWindow()
    {
        forms::ProgressProtocol protocol(job, window);
        ProgressSink sink;
        RunOutcome outcome = RunOutcome::Completed;
        const forms::RunBinding binding(job, sink, protocol, [&] {
            outcome = runSplitJob(job, "pw", sink, [this] { window.pumpMessages(); });
        });
        m_protocol = &protocol;
        protocol.shown();
        protocol.timerTick();
        m_protocol = nullptr;
        return outcome;
    }

    std::string readBackText() const { return checksummingOperationText(job.outputPath); }
    long pumpsDuringReadBack() const
    {
        return std::count(window.pumpedDuring.begin(), window.pumpedDuring.end(), readBackText());
    }

    TempDir m_app;
    TempDir m_source;
    TempDir m_out;
    SplitJob job;
    Window window;
    forms::ProgressProtocol* m_protocol = nullptr;
};

TEST_P(FirstFileReadBack, IsShownAndPumpedAndItsDigestIsFileZeros)
{
    ASSERT_EQ(RunOutcome::Completed, runThroughWindow());
    EXPECT_EQ(1, window.modalEnds);
    ASSERT_EQ(GetParam().file0Length, static_cast<std::int64_t>(std::filesystem::file_size(job.outputPath)));
    // The last operation is the read-back; its bar runs from 0 to 100,
    // once before each block of 1,000,000 bytes and at the end.
    EXPECT_EQ(readBackText(), window.operation);
    const auto blocks = (GetParam().file0Length + 999'999) / 1'000'000;
    ASSERT_EQ(blocks + 1, static_cast<std::int64_t>(window.percents.size()));
    EXPECT_EQ(0, window.percents.front());
    EXPECT_EQ(100, window.percents.back());
    EXPECT_TRUE(std::is_sorted(window.percents.begin(), window.percents.end()));
    EXPECT_EQ(blocks + 1, pumpsDuringReadBack()) << "the window's messages wait while file 0 is read back";
#ifndef _WIN32
    // sha256sum agrees with the checksum file about every file of the set,
    // file 0 (whose checksum field changed after it was written) among them.
    const ProcessResult check =
        runProcess({"/bin/sh", "-c", "cd \"$1\" && sha256sum -c --ignore-missing data.sha256", "sh", m_out.path()});
    EXPECT_EQ(0, check.exitCode) << check.out << check.err;
    EXPECT_NE(std::string::npos, check.out.find("data.exe: OK")) << check.out;
#endif
}

// Cancel pressed while file 0 is read back: at its first pump, or at its
// last, when every byte is read and only the commit is left.
TEST_P(FirstFileReadBack, CancelPressedDuringItLeavesNothing)
{
    const long readBackPumps = (GetParam().file0Length + 999'999) / 1'000'000 + 1;
    for (const long cancelAt : {1L, readBackPumps}) {
        SCOPED_TRACE("cancel at pump " + std::to_string(cancelAt) + " of the read-back");
        window = Window{};
        fillJobFigures(job, m_source.file("data.bin"), "pw");
        long seen = 0;
        window.onPump = [&] {
            if (window.operation == readBackText() && ++seen == cancelAt)
                m_protocol->cancelPressed();
        };
        EXPECT_EQ(RunOutcome::Cancelled, runThroughWindow());
        EXPECT_EQ(cancelAt, seen);
        EXPECT_EQ(cancelAt, pumpsDuringReadBack()) << "the read went on after the cancel";
        EXPECT_EQ(1, window.modalEnds);
        EXPECT_EQ(std::vector<std::string>{}, folderEntries(m_out.path())) << "a cancelled run left files behind";
    }
}

// Header: the stub, 7 bytes, ".bin", "pw", "data".
constexpr std::int64_t HeaderLength = StubLength + 7 + 4 + 2 + 4;

INSTANTIATE_TEST_SUITE_P(Modes, FirstFileReadBack,
                         ::testing::Values(Mode{"CryptOnly", true, 0, HeaderLength + SourceLength},
                                           Mode{"Split", false, 2'500'000, 2'500'000}),
                         [](const ::testing::TestParamInfo<Mode>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace farrowdeck::test
