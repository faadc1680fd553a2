// Job preparation without a window: the checks in their order and the
// prompt each one gives, what a chosen folder means for the set (the files
// that would be replaced, the ones that may never be written, what
// interrupted runs left), and the texts of the replace question.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "pack/PackError.h"
#include "pack/JobPreparation.h"
#include "commit/AtomicFileSet.h"
#include "testkit/TempDir.h"

namespace farrowdeck::test {
namespace {

namespace fs = std::filesystem;

// A split size as the person gave it, or did not; counts how often it was
// read, so a check that reaches it too early or not at all shows.
class ScriptedSplitSize : public SplitSizeInput {
public:
    enum class Gives { Bytes, NoCustomSize, NoPresetRow, NotANumber };

    explicit ScriptedSplitSize(Gives gives) : m_gives(gives) {}

    std::int64_t read(InputPrompt& prompt) const override
    {
        ++m_reads;
        switch (m_gives) {
        case Gives::Bytes:
            return 300'000;
        case Gives::NoCustomSize:
            prompt = InputPrompt::FillSplitSize;
            return 0;
        case Gives::NoPresetRow:
            prompt = InputPrompt::SelectSplitSize;
            return 0;
        case Gives::NotANumber:
            throw PackError("'1,5,' is not a size");
        }
        return 0;
    }

    int reads() const { return m_reads; }

private:
    Gives m_gives;
    mutable int m_reads = 0;
};

enum class Source { None, File, Missing, Folder };

// Strong encryption needs a password in split mode too; it is asked for
// once the split size is known to be good.
TEST(CheckJobInputs, EncryptionAsksForAPasswordInEitherMode)
{
    using Gives = ScriptedSplitSize::Gives;
    // The third row lacks both a size and a password, and the size prompt wins. In the first row
    // the size is read and good, yet the job still holds 42: it receives the new size once nothing
    // is left to ask.
    const struct {
        const char* label;
        bool cryptOnly;
        bool passwordEmpty;
        Gives gives;
        InputPrompt prompt;
        std::int64_t splitSizeAfter;
    } rows[] = {
        {"split without a password", false, true, Gives::Bytes, InputPrompt::FillPassword, 42},
        {"split with a password", false, false, Gives::Bytes, InputPrompt::None, 300'000},
        {"split, the size prompt first", false, true, Gives::NoCustomSize, InputPrompt::FillSplitSize, 42},
        {"crypt only without a password", true, true, Gives::Bytes, InputPrompt::FillPassword, 42},
    };
    TempDir dir;
    writeFile(dir.file("report.pdf"), "contents");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        ScriptedSplitSize splitSize(row.gives);
        JobInputs inputs;
        inputs.sourcePath = dir.file("report.pdf");
        inputs.cryptOnly = row.cryptOnly;
        inputs.passwordEmpty = row.passwordEmpty;
        // Set for all the rows; the next test leaves it at its default, and there split mode
        // accepts an empty password.
        inputs.encrypt = true;
        inputs.splitSize = &splitSize;
        SplitJob job;
        job.splitSize = 42;
        EXPECT_EQ(row.prompt, checkJobInputs(job, inputs));
        EXPECT_EQ(row.splitSizeAfter, job.splitSize);
    }
}

TEST(CheckJobInputs, ChecksInOrderAndStopsAtTheFirstPrompt)
{
    using Gives = ScriptedSplitSize::Gives;
    constexpr std::int64_t EarlierSplitSize = 42;
    const struct {
        const char* label;
        Source source;
        bool cryptOnly;
        bool passwordEmpty;
        std::optional<Gives> splitSize;  // none: the caller has no size to give
        InputPrompt prompt;
        const char* error;  // raised instead of a prompt
        int reads;
        std::int64_t splitSizeAfter;
    } rows[] = {
        {"no name comes before everything", Source::None, true, true, Gives::NotANumber, InputPrompt::FillFileName,
         nullptr, 0, EarlierSplitSize},
        {"no name in split mode", Source::None, false, false, Gives::NotANumber, InputPrompt::FillFileName, nullptr, 0,
         EarlierSplitSize},
        {"a missing file before the password", Source::Missing, true, true, Gives::NotANumber, InputPrompt::None,
         "File not found : {source}", 0, EarlierSplitSize},
        {"a folder is told as a folder", Source::Folder, false, false, Gives::NotANumber, InputPrompt::None,
         "{source} is a folder; give the file to pack", 0, EarlierSplitSize},
        {"crypt only without a password", Source::File, true, true, Gives::NotANumber, InputPrompt::FillPassword,
         nullptr, 0, EarlierSplitSize},
        {"crypt only never reads the split size", Source::File, true, false, Gives::NotANumber, InputPrompt::None,
         nullptr, 0, EarlierSplitSize},
        {"split mode without a size to read", Source::File, false, false, std::nullopt,
         InputPrompt::SelectSplitSize, nullptr, 0, EarlierSplitSize},
        {"split mode, custom size left empty", Source::File, false, false, Gives::NoCustomSize,
         InputPrompt::FillSplitSize, nullptr, 1, EarlierSplitSize},
        {"split mode, no preset row chosen", Source::File, false, false, Gives::NoPresetRow,
         InputPrompt::SelectSplitSize, nullptr, 1, EarlierSplitSize},
        {"split mode, a size that is no number", Source::File, false, false, Gives::NotANumber, InputPrompt::None,
         "'1,5,' is not a size", 1, EarlierSplitSize},
        // Split mode asks for no password: an empty one leaves the set
        // unscrambled.
        {"split mode without a password", Source::File, false, true, Gives::Bytes, InputPrompt::None, nullptr, 1,
         300'000},
        {"split mode with a password", Source::File, false, false, Gives::Bytes, InputPrompt::None, nullptr, 1,
         300'000},
    };
    TempDir dir;
    writeFile(dir.file("report.pdf"), "contents");
    fs::create_directory(dir.file("folder"));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const std::string source = row.source == Source::None      ? ""
                                   : row.source == Source::File    ? dir.file("report.pdf")
                                   : row.source == Source::Missing ? dir.file("gone.pdf")
                                                                   : dir.file("folder");
        std::optional<ScriptedSplitSize> splitSize;
        if (row.splitSize)
            splitSize.emplace(*row.splitSize);
        JobInputs inputs;
        inputs.sourcePath = source;
        inputs.cryptOnly = row.cryptOnly;
        inputs.passwordEmpty = row.passwordEmpty;
        inputs.splitSize = splitSize ? &*splitSize : nullptr;
        SplitJob job;
        job.cryptOnly = !row.cryptOnly;  // from an earlier job
        job.splitSize = EarlierSplitSize;

        if (row.error != nullptr) {
            std::string expected = row.error;
            if (const auto at = expected.find("{source}"); at != std::string::npos)
                expected.replace(at, 8, source);
            try {
                checkJobInputs(job, inputs);
                ADD_FAILURE() << "no error";
            } catch (const PackError& error) {
                EXPECT_EQ(expected, error.what());
            }
        } else {
            EXPECT_EQ(row.prompt, checkJobInputs(job, inputs));
            if (row.prompt == InputPrompt::None) {
                EXPECT_EQ(row.cryptOnly, job.cryptOnly);
            }
        }
        EXPECT_EQ(row.reads, splitSize ? splitSize->reads() : 0);
        EXPECT_EQ(row.splitSizeAfter, job.splitSize);
    }
}

TEST(PromptText, IsTheWindowsWording)
{
    const std::pair<InputPrompt, const char*> rows[] = {
        {InputPrompt::None, ""},
        {InputPrompt::FillFileName, "Please fill file name"},
        {InputPrompt::FillPassword, "Please fill password"},
        {InputPrompt::FillSplitSize, "Please fill split size"},
        {InputPrompt::SelectSplitSize, "Please select split size"},
    };
    // Compares characters, not pointers, and a null pointer would not pass for the empty text of
    // None.
    for (const auto& [prompt, text] : rows)
        EXPECT_STREQ(text, promptText(prompt));
}

// A folder with the source and the program's two stubs; the set is
// report.exe, report.1, report.2 and report.sha256 in out/.
class CheckOutput : public ::testing::Test {
protected:
    // The rows below point at these files or link to them but do not write to them, so they are
    // made once for the whole table.
    void SetUp() override
    {
        fs::create_directories(m_dir.file("app/stubW"));
        fs::create_directories(m_dir.file("app/stubL"));
        fs::create_directories(m_dir.file("in"));
        writeFile(m_dir.file("app/stubW/stub.exe"), "windows stub");
        writeFile(m_dir.file("app/stubL/stub"), "linux stub");
        writeFile(m_dir.file("in/report.pdf"), "source");
    }

    // An empty out/ and the job as it is before any row changes it.
    void reset()
    {
        // remove_all deletes symbolic links without following them, and removing a hard link takes
        // away one name of the file, so the source and the stubs survive the rows that link to
        // them from out/.
        fs::remove_all(m_dir.file("out"));
        fs::create_directories(m_dir.file("out"));
        // A fresh job, so that the flags, counts or paths one row changed do not reach the next.
        m_job = SplitJob{};
        m_job.appFolder = m_dir.file("app/");
        m_job.sourcePath = m_dir.file("in/report.pdf");
        m_job.outputPath = m_dir.file("out/report.exe");
        // Counts file 0: report.exe, report.1 and report.2.
        m_job.partCount = 3;
    }

    TempDir m_dir;
    SplitJob m_job;
};

TEST_F(CheckOutput, NamesClashesGuardedFilesAndLeftovers)
{
    struct Row {
        const char* label;
        // Runs after reset(). It is given the folder and the job as arguments, so the lambdas in
        // the table need not capture the fixture.
        std::function<void(const TempDir&, SplitJob&)> arrange;
        // In the order of the set, because the vectors are compared element by element.
        std::vector<std::string> existing;  // under the temporary folder
        // The file that may not be written, or empty. It stands in existing as well, since a
        // guarded file is one that is already there.
        std::string guarded;
        std::string reason;
        std::vector<std::string> leftovers;
    };
    // Some rows reach the source by a hard link and the stubs by symbolic links. Comparing path
    // strings would miss those; the check has to recognise the file itself.
    const std::string stubReason = "is the self-extractor that every set begins with";
    const std::string partial = std::string("out/") + platform::PartialFolderPrefix;
    const Row rows[] = {
        {"an empty folder", [](const TempDir&, SplitJob&) {}, {}, "", "", {}},
        {"every file of the set, in set order",
         [](const TempDir& dir, SplitJob&) {
             // Created in the reverse of the expected order, so the result cannot owe its order to
             // creation.
             for (const char* name : {"report.sha256", "report.2", "report.1", "report.exe"})
                 writeFile(dir.file(std::string("out/") + name), "old");
         },
         {"out/report.exe", "out/report.1", "out/report.2", "out/report.sha256"}, "", "", {}},
        {"a part past the set's count and other names are no clash",
         [](const TempDir& dir, SplitJob&) {
             // With three files the last part is report.2. File 0 is named report.exe, not
             // report.0, and Report.exe differs in case, which makes it another file on Linux's
             // usual file systems.
             for (const char* name : {"report.3", "report.0", "report.pdf", "report", "Report.exe", "report.1.bak"})
                 writeFile(dir.file(std::string("out/") + name), "other");
         },
         {}, "", "", {}},
        // Every reader looks for it: a set without one meets it too.
        {"the checksum file clashes also when the set has none",
         [](const TempDir& dir, SplitJob& job) {
             writeFile(dir.file("out/report.sha256"), "notes");
             writeFile(dir.file("out/report.exe"), "old");
             job.writeChecksums = false;
         },
         {"out/report.exe", "out/report.sha256"}, "", "", {}},
        {"a crypt-only set is file 0 and its checksum file",
         [](const TempDir& dir, SplitJob& job) {
             // Stays out of the expected list: without parts, report.1 is not a name this set
             // writes.
             writeFile(dir.file("out/report.1"), "old");
             writeFile(dir.file("out/report.sha256"), "old");
             job.cryptOnly = true;
             job.partCount = 0;
         },
         {"out/report.sha256"}, "", "", {}},
        {"a symbolic link that leads nowhere is a clash",
         [](const TempDir& dir, SplitJob&) { fs::create_symlink(dir.file("nowhere"), dir.file("out/report.2")); },
         {"out/report.2"}, "", "", {}},
        {"the source as file 0",
         [](const TempDir& dir, SplitJob& job) {
             // Source and output are one path here, so the file both clashes and is guarded.
             writeFile(dir.file("out/report.exe"), "source");
             job.sourcePath = dir.file("out/report.exe");
         },
         {"out/report.exe"}, "out/report.exe", "is the source file itself", {}},
        {"a hard link to the source as a part",
         [](const TempDir& dir, SplitJob&) { fs::create_hard_link(dir.file("in/report.pdf"), dir.file("out/report.1")); },
         {"out/report.1"}, "out/report.1", "is the source file itself", {}},
        {"the Windows stub as file 0",
         [](const TempDir& dir, SplitJob& job) { job.outputPath = dir.file("app/stubW/stub.exe"); },
         {"app/stubW/stub.exe"}, "app/stubW/stub.exe", stubReason, {}},
        {"a link to the Linux stub as the checksum file",
         [](const TempDir& dir, SplitJob&) { fs::create_symlink(dir.file("app/stubL/stub"), dir.file("out/report.sha256")); },
         {"out/report.sha256"}, "out/report.sha256", stubReason, {}},
        {"the first guarded file in set order is named",
         [](const TempDir& dir, SplitJob&) {
             // Both files are guarded, for different reasons. report.2 is made first, yet report.1
             // is the one named, so the set's order decides and a single file is reported.
             fs::create_symlink(dir.file("app/stubW/stub.exe"), dir.file("out/report.2"));
             fs::create_hard_link(dir.file("in/report.pdf"), dir.file("out/report.1"));
         },
         {"out/report.1", "out/report.2"}, "out/report.1", "is the source file itself", {}},
        // Any interrupted run's folder, whichever set it was for; a file of
        // that name is no such folder.
        {"what interrupted runs left",
         [partial](const TempDir& dir, SplitJob&) {
             fs::create_directory(dir.file(partial + "a1"));
             // The folder is not empty, as after a run that stopped midway, and the report.exe
             // inside it is no clash.
             writeFile(dir.file(partial + "a1/report.exe"), "half");
             writeFile(dir.file(partial + "file"), "not a folder");
             // Without the leading dot the name does not begin with the prefix, so this folder is
             // not a leftover.
             fs::create_directory(dir.file("out/farrowdeck-partial-no-dot"));
         },
         {}, "", "", {partial + "a1"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        reset();
        row.arrange(m_dir, m_job);
        const OutputCheck check = checkOutput(m_job);
        // The table holds names relative to the temporary folder, whose path is known at run time,
        // so the expected paths are put together here.
        std::vector<std::string> existing;
        for (const std::string& name : row.existing)
            existing.push_back(m_dir.file(name));
        EXPECT_EQ(existing, check.existing);
        EXPECT_EQ(row.guarded.empty() ? "" : m_dir.file(row.guarded), check.guarded.path);
        EXPECT_EQ(row.reason, check.guarded.reason);
        std::vector<std::string> leftovers;
        for (const std::string& name : row.leftovers)
            leftovers.push_back(m_dir.file(name));
        // Compared as paths: the folder comes back with a doubled separator
        // ("out//.farrowdeck-partial-…"), which names the same folder.
        std::vector<std::string> found;
        for (const std::string& path : check.leftovers)
            found.push_back(fs::path(path).lexically_normal().string());
        EXPECT_EQ(leftovers, found);
    }
}

TEST(ReplaceQuestion, NamesTheFirstFileAndTheOthersOnALineBetween)
{
    SplitJob job;
    job.outputPath = "/out/report.exe";
    // The first existing file is named in full, the others without their folder, with "does" for
    // one and "do" for more. Of the seven files in the last row one is first and four are listed,
    // which leaves 7 - 1 - 4 = 2 more.
    const struct {
        const char* label;
        std::vector<std::string> existing;
        std::string question;
    } rows[] = {
        {"nothing to replace", {}, ""},
        {"file 0 alone", {"/out/report.exe"}, "/out/report.exe already exist\roverwrite ?"},
        {"file 0 and a part", {"/out/report.exe", "/out/report.1"},
         "/out/report.exe already exist\rso does report.1\roverwrite ?"},
        {"file 0 and two more", {"/out/report.exe", "/out/report.1", "/out/report.sha256"},
         "/out/report.exe already exist\rso do report.1 and report.sha256\roverwrite ?"},
        {"a part without file 0 is named in full", {"/out/report.2"}, "/out/report.2 already exist\roverwrite ?"},
        {"parts without file 0", {"/out/report.1", "/out/report.2"},
         "/out/report.1 already exist\rso does report.2\roverwrite ?"},
        {"more than four others",
         {"/out/report.exe", "/out/report.1", "/out/report.2", "/out/report.3", "/out/report.4", "/out/report.5",
          "/out/report.sha256"},
         "/out/report.exe already exist\rso do report.1, report.2, report.3, report.4 and 2 more\roverwrite ?"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(row.question, replaceQuestion(job, row.existing));
    }
}

TEST(FileNameList, JoinsNamesWithoutFoldersAndCountsTheRest)
{
    // Five names with room for four give "and 1 more", where exactly four end in "three and four":
    // the "and" stands before the count when names are left out and before the last name
    // otherwise. A limit above the number of names changes nothing.
    const struct {
        std::vector<std::string> paths;
        std::size_t shown;
        std::string list;
    } rows[] = {
        {{}, 4, ""},
        {{"/a/one"}, 4, "one"},
        {{"/a/one", "/b/two"}, 4, "one and two"},
        {{"one", "two", "three", "four"}, 4, "one, two, three and four"},
        {{"one", "two", "three", "four", "five"}, 4, "one, two, three, four and 1 more"},
        {{"one", "two", "three"}, 1, "one and 2 more"},
        {{"one", "two", "three"}, 8, "one, two and three"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.list);
        EXPECT_EQ(row.list, fileNameList(row.paths, row.shown));
    }
}

}  // namespace
}  // namespace farrowdeck::test
