// What GO does without a window: the checks in their order with their
// prompts and errors, the summary's figures, the folder chooser and the
// question before replacing, then the launch.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "ScriptedGoFace.h"
#include "farrowdeck/Version.h"
#include "forms/GoSequence.h"
#include "pack/PackError.h"
#include "support/PathPieces.h"
#include "testkit/TempDir.h"

namespace farrowdeck::test {
namespace {

using forms::FocusTarget;
using forms::MainFormInputs;

// The expected header sizes below are built on this length: 1000 for the stub plus 23 for the
// count, extension, password and name gives 1023. Changing it shifts those figures and the minimum
// split size in the messages.
constexpr std::size_t StubLength = 1000;

// A file in `dir` as the program joins a chosen folder and a name: with the
// separator the folder already uses (on Windows "\\" or "/").
std::string inFolder(const TempDir& dir, const std::string& name)
{
    // The expected paths are compared as text with what the program shows and launches, so they
    // must be joined in the same way; a plain "/" could differ on Windows.
    return dir.path() + separatorAfter(dir.path()) + name;
}

// A program folder with a stub of StubLength bytes, and a source folder
// with report.pdf of 5000 bytes.
class GoSequence : public ::testing::Test {
protected:
    // The stub must be in place before GO runs, since its size goes into the header figure. The
    // program folder is given with a separator at its end.
    GoSequence()
    {
        std::string stubPath = m_app.path() + "/" + WindowsStubRelativePath;
        createFolderOf(stubPath);
        writeFile(stubPath, std::string(StubLength, 'S'));
        writeFile(source(), patternBytes(5000));
        job.appFolder = m_app.path() + "/";
        // The separators are fixed here, so the sizes typed in the tests read the same whatever
        // the machine's locale is.
        settings.readNumber = [](const std::string& text) {
            return forms::readDecimalNumber(text, NumberSeparators{",", "."});
        };
    }

    static void createFolderOf(const std::string& path)
    {
        std::filesystem::create_directories(folderPart(path));
    }

    std::string source() const { return m_sources.file("report.pdf"); }
    std::string sourceFolder() const { return folderPart(source()); }

    // The defaults pass every check: a custom size of 2 in unit 0 is 2048 bytes, above the header
    // of 1023. Each test changes only the field it is about.
    MainFormInputs inputs(std::string password = "secret") const
    {
        MainFormInputs in;
        in.fileName = source();
        in.password = std::move(password);
        in.custom = true;
        in.splitSizeText = "2";
        in.unitIndex = 0;
        return in;
    }

    // The fixture is built anew for each test, so changes to job and settings do not reach the
    // next one. Within a test, the job is carried from one GO to the next.
    TempDir m_app;
    TempDir m_sources;
    TempDir output;
    SplitJob job;
    forms::GoSettings settings;
};

struct CheckRow {
    const char* name;
    MainFormInputs inputs;
    const char* prompt;      // nullptr: passes the checks
    FocusTarget focus;
    const char* error;       // the PackError's message, when it raises
};

TEST_F(GoSequence, ChecksInOrderWithTheirPromptsAndErrors)
{
    const std::string file = source();
    const std::string folder = m_sources.path();
    const std::string missing = m_sources.file("missing.pdf");
    const CheckRow rows[] = {
        {"nothing filled in: only the file name is asked for", {}, "Please fill file name", FocusTarget::FileName},
        {"missing file", {missing}, nullptr, {}, nullptr},
        {"crypt only without password, whatever the split settings",
         {file, "", true, true, "", 0, -1}, "Please fill password", FocusTarget::Password},
        {"split without password and no custom size", {file, "", false, true, "", 1, 3},
         "Please fill split size", FocusTarget::SplitSizeEdit},
        {"split without a row", {file, "", false, false, "2", 1, -1}, "Please select split size",
         FocusTarget::PresetList},
        {"a row past the table", {file, "pw", false, false, "", 0, 13}, "Please select split size",
         FocusTarget::PresetList},
        {"custom size that is no number", {file, "pw", false, true, "1,5,", 1}, nullptr, {},
         "'1,5,' is not a valid floating point value"},
        {"custom size that does not fit", {file, "pw", false, true, "1e30", 2}, nullptr, {},
         "Invalid floating point operation"},
        {"custom size below the header", {file, "secret", false, true, "0.1", 0}, nullptr, {},
         "Minimum split size is 1023 byte"},
        {"a negative custom size", {file, "secret", false, true, "-1", 1}, nullptr, {},
         "Minimum split size is 1023 byte"},
    };
    for (const CheckRow& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedGoFace face;
        if (row.prompt)
            face.expect({GoStep::Prompt, row.prompt, true, {}, row.focus});
        std::string raised;
        try {
            forms::goBtnClick(job, row.inputs, settings, face);
        } catch (const PackError& error) {
            raised = error.what();
        }
        if (row.error)
            EXPECT_EQ(raised, row.error);
        else if (!row.prompt)
            EXPECT_EQ(raised, "File not found : " + missing);
        else
            EXPECT_EQ(raised, "");
        EXPECT_EQ(face.launches, 0);
    }
}

TEST_F(GoSequence, AFolderAsSourceIsToldAsAFolder)
{
    ScriptedGoFace face;
    MainFormInputs in = inputs();
    in.fileName = m_sources.path();
    try {
        forms::goBtnClick(job, in, settings, face);
        FAIL() << "a folder was taken as the source";
    } catch (const PackError& error) {
        EXPECT_EQ(std::string(error.what()), m_sources.path() + " is a folder; give the file to pack");
    }
}

TEST_F(GoSequence, CryptOnlyIgnoresTheSplitSettingsAndKeepsTheEarlierSplitSize)
{
    // A value that no input here could produce, so finding it afterwards shows that crypt only
    // leaves the size alone.
    job.splitSize = 777;
    MainFormInputs in = inputs();
    in.dontSplit = true;
    in.splitSizeText = "";       // would be a prompt in split mode
    in.presetIndex = -1;
    ScriptedGoFace face;
    // The false is the answer given to the summary, which cancels it. The figures are already in
    // the job and the summary by then, so the test needs no chooser or launch.
    face.expect({GoStep::Summary, {}, false});
    forms::goBtnClick(job, in, settings, face);
    EXPECT_TRUE(job.cryptOnly);
    EXPECT_EQ(job.splitSize, 777);
    // Nothing is split, so the count is 0, and the summary has no line for the number of files at
    // all, rather than one with a zero.
    EXPECT_EQ(job.partCount, 0);
    EXPECT_EQ(face.summary.caption(forms::SummaryItem::Split), "Do not split, crypt only");
    EXPECT_EQ(face.summary.value(forms::SummaryItem::Split), "");
    EXPECT_EQ(face.summary.find(forms::SummaryItem::FileCount), nullptr);
}

TEST_F(GoSequence, SummaryShowsTheJobsFigures)
{
    // header: stub 1000 + count 4 + ".pdf" 1+4 + "secret" 1+6 + "report" 1+6 = 1023
    // files: ceil((5000 + 1023) / 2048) = 3
    ScriptedGoFace face;
    face.expect({GoStep::Summary, {}, false});
    forms::goBtnClick(job, inputs(), settings, face);
    EXPECT_EQ(job.headerSize, 1023);
    EXPECT_EQ(job.splitSize, 2048);
    EXPECT_EQ(job.partCount, 3);
    const forms::SummaryLines& shown = face.summary;
    EXPECT_EQ(shown.caption(forms::SummaryItem::FileSize), "File size   : ");
    // 5000 bytes are about 4.88 KB and are shown as a whole 5, while a size below 1024, such as
    // the header's, is given in bytes.
    EXPECT_EQ(shown.value(forms::SummaryItem::FileSize), "5 KB");
    EXPECT_EQ(shown.caption(forms::SummaryItem::StubSize), "Stub size : ");
    EXPECT_EQ(shown.value(forms::SummaryItem::StubSize), "1023 byte");
    EXPECT_EQ(shown.caption(forms::SummaryItem::Split), "Split Size :");
    EXPECT_EQ(shown.value(forms::SummaryItem::Split), "2 KB");
    // The three are the set's own files; the checksum file is not counted among them and has a
    // line of its own.
    EXPECT_EQ(shown.caption(forms::SummaryItem::FileCount), "3 files will be created");
    EXPECT_EQ(shown.caption(forms::SummaryItem::Checksums), "Plus the checksum file report.sha256");
    EXPECT_EQ(shown.caption(forms::SummaryItem::System), "The set runs on Windows");
}

TEST_F(GoSequence, ASplitSizeEqualToTheHeaderIsAccepted)
{
    MainFormInputs in = inputs();
    // 1023 / 1024 prints with six decimals as 0.999023, which times 1024 is 1022.9996. Only
    // rounding to the nearest gives 1023; cutting off the fraction would give 1022 and raise the
    // minimum size error.
    in.splitSizeText = std::to_string(1023.0 / 1024);
    ScriptedGoFace face;
    face.expect({GoStep::Summary, {}, false});
    forms::goBtnClick(job, in, settings, face);
    EXPECT_EQ(job.splitSize, 1023);
    // The executable holds the header alone; the payload fills five more.
    EXPECT_EQ(job.partCount, 6);
}

// The Windows stub of 1000 bytes is still in the folder, so a header of 1023 would mean the wrong
// stub was measured; the Linux one gives 2000 + 23 = 2023.
TEST_F(GoSequence, TheOptionsSystemIsTheStubMeasured)
{
    std::string linuxStub = m_app.path() + "/" + LinuxStubRelativePath;
    createFolderOf(linuxStub);
    writeFile(linuxStub, std::string(2000, 'L'));
    settings.stubSystem = StubSystem::Linux;
    ScriptedGoFace face;
    face.expect({GoStep::Summary, {}, false});
    forms::goBtnClick(job, inputs(), settings, face);
    EXPECT_EQ(job.headerSize, 2023);
    EXPECT_EQ(face.summary.caption(forms::SummaryItem::System), "The set runs on Linux");
}

// The options' "Password:" choice: strong encryption asks for a password
// in split mode too, is measured as an encrypted set and says so in the
// summary; the classic scrambling says so as well.
TEST_F(GoSequence, ThePasswordChoiceIsCheckedMeasuredAndShown)
{
    {
        settings.encrypt = true;
        ScriptedGoFace face;
        face.expect({GoStep::Prompt, "Please fill password", true, {}, FocusTarget::Password});
        forms::goBtnClick(job, inputs(""), settings, face);
    }
    for (const bool encrypt : {false, true}) {
        SCOPED_TRACE(encrypt ? "strong" : "classic");
        settings.encrypt = encrypt;
        ScriptedGoFace face;
        face.expect({GoStep::Summary, {}, false});
        forms::goBtnClick(job, inputs(), settings, face);
        EXPECT_EQ(job.encrypt, encrypt);
        EXPECT_EQ(face.summary.caption(forms::SummaryItem::Protection),
                  encrypt ? "Password: strong encryption" : "Password: classic scrambling");
        // The classic password is kept in the set: the line says so.
        EXPECT_EQ(face.summary.value(forms::SummaryItem::Protection),
                  encrypt ? "" : "(classic: readable from the set)");
    }
}

TEST_F(GoSequence, CancelInTheSummaryOrTheChooserEndsTheJobQuietly)
{
    {
        ScriptedGoFace face;
        // The false answer cancels the summary; no folder step is expected after it.
        face.expect({GoStep::Summary, {}, false});
        forms::goBtnClick(job, inputs(), settings, face);
    }
    {
        ScriptedGoFace face;
        // Here the summary is accepted, and the chooser, opened at the source's folder, answers
        // with an empty path, which is how it reports a cancel.
        face.expect({GoStep::Summary}).expect({GoStep::Folder, sourceFolder(), true, ""});
        forms::goBtnClick(job, inputs(), settings, face);
        EXPECT_EQ(face.launches, 0);
    }
    EXPECT_EQ(folderEntries(output.path()).size(), 0u);
}

// With no file of the set's names in the folder there is no question step, and the launched job
// must not carry leave to replace anything.
TEST_F(GoSequence, AFreeFolderLaunchesTheRunThere)
{
    ScriptedGoFace face;
    face.expect({GoStep::Summary}).expect({GoStep::Folder, sourceFolder(), true, output.path()}).expect({GoStep::Launch});
    forms::goBtnClick(job, inputs(), settings, face);
    ASSERT_EQ(face.launches, 1);
    // The executable takes the source's name with its extension replaced: report.pdf becomes
    // report.exe.
    EXPECT_EQ(face.launched.outputPath, inFolder(output, "report.exe"));
    EXPECT_FALSE(face.launched.replaceExisting);
}

TEST_F(GoSequence, NoToTheQuestionReopensTheChooserAtTheSourcesFolder)
{
    TempDir other;
    // The first folder holds only the executable, the second also a part, so the two questions
    // differ: the second one names report.2 as well.
    writeFile(output.file("report.exe"), "old");
    writeFile(other.file("report.exe"), "old too");
    writeFile(other.file("report.2"), "old part");
    const std::string otherExe = inFolder(other, "report.exe");
    ScriptedGoFace face;
    // The steps are expected in this order. After the No, the chooser opens at the source's folder
    // again, not at the folder just refused, and the new folder is checked from the start with a
    // question of its own.
    face.expect({GoStep::Summary})
        .expect({GoStep::Folder, sourceFolder(), true, output.path()})
        .expect({GoStep::Question, inFolder(output, "report.exe") + " already exist\roverwrite ?", false})
        .expect({GoStep::Folder, sourceFolder(), true, other.path()})
        .expect({GoStep::Question, otherExe + " already exist\rso does report.2\roverwrite ?", true})
        .expect({GoStep::Launch});
    forms::goBtnClick(job, inputs(), settings, face);
    ASSERT_EQ(face.launches, 1);
    EXPECT_EQ(face.launched.outputPath, otherExe);
    // The Yes travels with the job as replaceExisting, and the old executable still has its
    // content at launch.
    EXPECT_TRUE(face.launched.replaceExisting);
    // Nothing is removed before the run: the set replaces them when complete.
    EXPECT_EQ(readFile(otherExe), "old too");
}

TEST_F(GoSequence, TheSourceItselfIsNeverAnOutputAndTheChooserAsksAgain)
{
    // A source that already ends in .exe gives an output of the same name, so choosing its own
    // folder would make the run write over what it reads.
    const std::string tool = m_sources.file("tool.exe");
    writeFile(tool, patternBytes(3000, 7));
    MainFormInputs in = inputs();
    in.fileName = tool;
    ScriptedGoFace face;
    // The source's folder is answered with a prompt instead of the overwrite question, so the user
    // is not offered a Yes. The chooser then comes again, and the empty path ends the job.
    face.expect({GoStep::Summary})
        .expect({GoStep::Folder, sourceFolder(), true, m_sources.path()})
        .expect({GoStep::Prompt, inFolder(m_sources, "tool.exe") + " is the source file itself.\rPlease choose another folder."})
        .expect({GoStep::Folder, sourceFolder(), true, ""});
    forms::goBtnClick(job, in, settings, face);
    EXPECT_EQ(readFile(tool), patternBytes(3000, 7));
}

TEST(ReadDecimalNumber, ReadsTheLocalesDecimalsAndNothingElse)
{
    // The second member is the decimal separator. Grouping is not accepted even where it fits the
    // locale: "1,000.5" is refused under these separators.
    const NumberSeparators point{",", "."};
    const NumberSeparators comma{".", ","};
    const NumberSeparators nbsp{"\xc2\xa0", "\xd9\xab"};  // a decimal separator of two bytes
    // The whole text must be a plain decimal number, with spaces allowed only around it. "inf",
    // "nan" and "0x10" are refused although the C library's number reading takes them. "1e999" is
    // beyond a double, though a wider long double could hold it, so it is refused on every
    // platform. The two-byte separator's literal is cut before the 5, which would otherwise be
    // read as part of the hex escape.
    struct {
        const char* text;
        const NumberSeparators& separators;
        std::optional<long double> value;
    } const rows[] = {
        {"1.5", point, 1.5L},       {"1,5", comma, 1.5L},      {" 2 ", point, 2.0L},
        {"+3", point, 3.0L},        {"-0.25", point, -0.25L},  {".5", point, 0.5L},
        {"1e3", point, 1000.0L},    {"1E-1", point, 0.1L},     {"1\xd9\xab" "5", nbsp, 1.5L},
        {"1,5", point, std::nullopt}, {"1.5", comma, std::nullopt}, {"1,000.5", point, std::nullopt},
        {"", point, std::nullopt},  {"-", point, std::nullopt}, {".", point, std::nullopt},
        {"1.2.3", point, std::nullopt}, {"e5", point, std::nullopt}, {"1e", point, std::nullopt},
        {"inf", point, std::nullopt}, {"nan", point, std::nullopt}, {"0x10", point, std::nullopt},
        {"1 5", point, std::nullopt}, {"1e999", point, std::nullopt}, {"--1", point, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const std::optional<long double> got = forms::readDecimalNumber(row.text, row.separators);
        // Stops the test when one side has a value and the other has none, so the row's value is
        // there when it is dereferenced below.
        ASSERT_EQ(got.has_value(), row.value.has_value());
        if (got) {
            // Compared as doubles, with the few last-place steps EXPECT_DOUBLE_EQ allows, because
            // a value such as 0.1 has no exact binary form.
            EXPECT_DOUBLE_EQ(static_cast<double>(*got), static_cast<double>(*row.value));
        }
    }
}

TEST(CustomSizes, TheUnitsMultiplyAndRoundToTheNearest)
{
    // What GO stores for the custom sizes the window takes.
    struct {
        const char* text;
        int unit;
        // Units 0, 1 and 2 multiply by 1024 once, twice and three times. 1.4 in unit 1 is
        // 1,468,006.4 and is stored as 1,468,006; 1.5 comes out exact.
        std::int64_t bytes;
    } const rows[] = {
        {"1.5", 1, 1'572'864}, {"1.4", 1, 1'468'006}, {"2", 0, 2048}, {"1", 2, 1'073'741'824},
    };
    const TempDir sources;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        MainFormInputs in;
        in.fileName = sources.file("f");
        writeFile(in.fileName, "x");
        in.custom = true;
        in.splitSizeText = row.text;
        in.unitIndex = row.unit;
        // A new job for each row, so a size left by the row before can't pass for this one's.
        SplitJob job;
        const auto reader = [](const std::string& text) {
            return forms::readDecimalNumber(text, NumberSeparators{",", "."});
        };
        // checkInputs is called directly, without a face or a stub on disk, and None means that no
        // prompt is due; the size is stored in the job on the way.
        EXPECT_EQ(forms::checkInputs(job, in, reader), InputPrompt::None);
        EXPECT_EQ(job.splitSize, row.bytes);
    }
}

}  // namespace
}  // namespace farrowdeck::test
