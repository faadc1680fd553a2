// The set reader in a build of its own with its test seams, stepping in
// between the rebuilt file's last write and its move into place: another
// program puts its own file or a link where the temporary file was, or the
// output folder is moved or replaced. The reader must notice each, move
// nothing into place and leave the stranger's file alone.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "read/SetReader.h"

namespace {

namespace fs = std::filesystem;
namespace reader = farrowdeck::reader;

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<std::string> entries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// What the seam does this time.
std::function<void(const std::string& temporary)> g_step;

void onBeforePlacing(const char* temporaryPath)
{
    if (g_step)
        g_step(temporaryPath);
}

class ReaderSeam : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/farrowdeck-seam-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        s_dir = pattern;
        s_source.resize(600'000);
        for (std::size_t i = 0; i < s_source.size(); ++i)
            s_source[i] = static_cast<char>((i * 7919 + i / 251) & 0xff);
        writeAll(s_dir + "/data.bin", s_source);
        const std::string command = std::string(FD_CLI_PATH) + " pack " + s_dir + "/data.bin --split 200K --for linux" +
                                    " --no-password -o " + s_dir + "/set > /dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    static void TearDownTestSuite() { fs::remove_all(s_dir); }

    void SetUp() override
    {
        m_out = s_dir + "/out";
        fs::remove_all(m_out);
        fs::remove_all(m_out + "-moved");
        fs::create_directories(m_out);
        reader::g_testBeforePlacing = onBeforePlacing;
    }
    void TearDown() override
    {
        g_step = nullptr;
        reader::g_testBeforePlacing = nullptr;
    }

    reader::Status extract(reader::ReadError* error)
    {
        static reader::SetReader setReader;
        if (reader::openSet(&setReader, (s_dir + "/set/data.exe").c_str(), error) != reader::Status::Ok)
            return error->status;
        reader::ExtractOptions options;
        options.outputDir = m_out.c_str();
        char written[farrowdeck::io::PathCapacity];
        const reader::Status status = reader::extractSet(&setReader, options, nullptr, nullptr, written, error);
        reader::closeSet(&setReader);
        return status;
    }

    static std::string s_dir;
    static std::string s_source;
    std::string m_out;
};

std::string ReaderSeam::s_dir;
std::string ReaderSeam::s_source;

TEST_F(ReaderSeam, WithNobodyInTheWayTheFileIsRebuilt)
{
    std::string seen;
    g_step = [&](const std::string& temporary) { seen = temporary; };
    reader::ReadError error;
    ASSERT_EQ(extract(&error), reader::Status::Ok) << error.message;
    EXPECT_EQ(fs::path(seen).parent_path(), fs::path(m_out));
    EXPECT_TRUE(readAll(m_out + "/data.bin") == s_source);
    EXPECT_EQ(entries(m_out), std::vector<std::string>{"data.bin"});
}

// Another program's file, or a link to one of ours, where the temporary
// file was: nothing reaches data.bin, and what stands there stays.
TEST_F(ReaderSeam, AFilePutInThePlaceOfTheTemporaryIsNeverMovedIntoPlace)
{
    const std::string elsewhere = s_dir + "/elsewhere";
    writeAll(elsewhere, "a file of the reader's\n");
    struct Row {
        const char* label;
        std::function<void(const std::string&)> swap;
        bool link;
    };
    const Row rows[] = {
        {"a file", [](const std::string& temporary) {
             fs::rename(temporary, temporary + ".aside");
             writeAll(temporary, "the stranger's bytes\n");
         }, false},
        {"a link", [&](const std::string& temporary) {
             fs::remove(temporary);
             fs::create_symlink(elsewhere, temporary);
         }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        SetUp();
        std::string temporary;
        g_step = [&](const std::string& path) {
            temporary = path;
            row.swap(path);
        };
        reader::ReadError error;
        EXPECT_EQ(extract(&error), reader::Status::Io);
        EXPECT_NE(std::string(error.message).find("another program put its own file in the place of " +
                                                  fs::path(temporary).filename().string()),
                  std::string::npos)
            << error.message;
        EXPECT_FALSE(fs::exists(fs::symlink_status(m_out + "/data.bin")));
        ASSERT_FALSE(temporary.empty());
        if (row.link)
            EXPECT_TRUE(fs::is_symlink(temporary));
        else
            EXPECT_EQ(readAll(temporary), "the stranger's bytes\n");
        EXPECT_EQ(readAll(elsewhere), "a file of the reader's\n");
    }
}

// The output folder moved away (the temporary file with it), or another
// folder put at its path: the temporary file is removed where it went,
// nothing is written at the path, and the message says why.
TEST_F(ReaderSeam, AnOutputFolderMovedOrReplacedMidRunGetsNothingAndKeepsNothing)
{
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced" : "moved");
        SetUp();
        g_step = [&](const std::string&) {
            fs::rename(m_out, m_out + "-moved");
            if (replaced)
                fs::create_directory(m_out);
        };
        reader::ReadError error;
        EXPECT_EQ(extract(&error), reader::Status::Io);
        EXPECT_NE(std::string(error.message)
                      .find("the folder was moved or removed while the file was rebuilt; the rebuilt file was removed"),
                  std::string::npos)
            << error.message;
        EXPECT_TRUE(entries(m_out + "-moved").empty());
        EXPECT_EQ(fs::exists(m_out), replaced);
        if (replaced)
            EXPECT_TRUE(entries(m_out).empty());
    }
}

}  // namespace
