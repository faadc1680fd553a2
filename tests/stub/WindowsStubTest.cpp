// The Windows stub as a file (its size, what it links, its own length from
// its PE headers), the reader's PE parsing against forged headers, the name
// rules a Windows stub applies, and sets headed by the Windows stub read on
// Linux. The stub run under Wine is in WineStubTest.cpp.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fcntl.h>
#include <unistd.h>

#include "format/PeImage.h"
#include "read/SetReader.h"
#include "stub/StubFixture.h"
#include "testkit/Process.h"

namespace farrowdeck::test {
namespace {

namespace fs = std::filesystem;
using reader::Status;

// ---- The binary -------------------------------------------------------------

TEST(WindowsStubBinary, IsWithinItsSizeBudget)
{
    // The limit is 102,400 bytes, and a stub of exactly that size still passes.
    const auto size = fs::file_size(builtWindowsStubPath());
    // 100 KB since the stub carries the recipient's window (it was 88 KB
    // with the console alone).
    EXPECT_LE(size, 100u * 1024u) << "the stub counts toward the smallest split size";
}

// What mingw's objdump says the stub imports: kernel32 alone, and no C
// runtime. The recipient's window loads the user-interface DLLs when it
// opens: imported, user32 would be loaded by every console run, and under
// Wine it starts a desktop process that holds the run's output open.
TEST(WindowsStubBinary, ImportsOnlyKernel32)
{
    // The single quotes keep a path with spaces as one argument, since popen hands the command to
    // a shell.
    const std::string command = std::string(FD_MINGW_OBJDUMP) + " -p '" + builtWindowsStubPath() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    std::array<char, 4096> chunk;
    // fread returns 0 at the end of the output, which ends the loop; a short read before that
    // appends just the bytes it got, so stale bytes in the chunk are not taken along.
    while (std::size_t got = std::fread(chunk.data(), 1, chunk.size(), pipe))
        text.append(chunk.data(), got);
    // pclose gives the tool's exit status. It is checked before the text, because a missing or
    // failing objdump would otherwise show up as a stub without imports.
    ASSERT_EQ(::pclose(pipe), 0) << command;
    EXPECT_NE(text.find("Magic\t\t\t020b\t(PE32+)"), std::string::npos) << text.substr(0, 600);
    EXPECT_NE(text.find("(Windows CUI)"), std::string::npos);
    std::vector<std::string> dlls;
    // "DLL Name: " is 10 characters long, so the name starts at `at + 10` and runs to the line's
    // end. Searching on from `at + 1` steps past the match just handled.
    for (std::size_t at = text.find("DLL Name: "); at != std::string::npos; at = text.find("DLL Name: ", at + 1))
        dlls.push_back(text.substr(at + 10, text.find('\n', at) - at - 10));
    // Comparing the whole list fails on a second DLL as well as on an empty list, which a search
    // for KERNEL32.dll alone would let through or blur.
    EXPECT_EQ(dlls, std::vector<std::string>{"KERNEL32.dll"});
}

// What a program's own tools read back from the stub: objdump the
// subsystem version, windres the manifest and the version resource.
std::string toolOutput(const std::vector<std::string>& argv)
{
    // The exit code is checked with EXPECT, because gtest's ASSERT macros return without a value
    // and cannot stand in a function that returns a string. After a failure the caller still gets
    // whatever was printed.
    const ProcessResult result = runProcess(argv);
    EXPECT_EQ(result.exitCode, 0) << argv.front() << ": " << result.err;
    return result.out;
}

TEST(WindowsStubBinary, SaysItNeedsVistaOrLater)
{
    const std::string text = toolOutput({FD_MINGW_OBJDUMP, "-p", builtWindowsStubPath()});
    // The tab before the number and the newline after it pin the whole value: 6 matches, 60 or 16
    // does not.
    EXPECT_NE(text.find("MajorSubsystemVersion\t6\n"), std::string::npos) << text.substr(0, 1500);
    EXPECT_NE(text.find("MinorSubsystemVersion\t0\n"), std::string::npos);
    EXPECT_NE(text.find("MajorOSystemVersion\t6\n"), std::string::npos);
    // The DOS header's reserved words, where a set records file 0's
    // length, are free.
    const std::string head = readFile(builtWindowsStubPath()).substr(0x28, 20);
    // These 20 bytes run from 0x28 to 0x3b and end right before the PE header's offset at 0x3c.
    // The packer's record takes the first 12 of them: a 4-byte mark and an 8-byte length.
    EXPECT_EQ(head, std::string(20, '\0'));
}

TEST(WindowsStubBinary, CarriesItsManifestAndVersion)
{
    // windres writes the resources back as resource script, where a quote inside a string is
    // doubled. That is why the manifest texts below are searched with two quotes in a row.
    const std::string rc = toolOutput({FD_MINGW_WINDRES, "-i", builtWindowsStubPath(), "-O", "rc"});
    // find gives npos when there is no manifest, and substr would throw on it. Clamped to the
    // text's size, it yields an empty string, which the next line reports together with the
    // script.
    const std::string manifest = rc.substr(std::min(rc.find("1 24 /* RT_MANIFEST */"), rc.size()));
    ASSERT_FALSE(manifest.empty()) << rc;
    for (const char* text :
         {"level=\"\"asInvoker\"\"", "<longPathAware xmlns=\"\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\"\">true",
          "<activeCodePage xmlns=\"\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\"\">UTF-8",
          "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
          "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
          "name=\"\"Microsoft.Windows.Common-Controls\"\" version=\"\"6.0.0.0\"\"",
          "<dpiAwareness xmlns=\"\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\"\">PerMonitorV2, PerMonitor",
          "<dpiAware xmlns=\"\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\"\">true/pm"})
        EXPECT_NE(manifest.find(text), std::string::npos) << text;
    // The version strings are looked for just in the text ahead of the manifest's heading, so
    // nothing inside the manifest can satisfy them.
    const std::string version = rc.substr(0, rc.find("1 24 /* RT_MANIFEST */"));
    for (const std::string& text :
         {std::string("VALUE \"ProductName\", \"Farrowdeck\""), std::string("VALUE \"FileDescription\", \"self-extractor\""),
          std::string("VALUE \"ProductVersion\", \"") + FD_PROJECT_VERSION + "\"",
          std::string("VALUE \"FileVersion\", \"") + FD_PROJECT_VERSION + "\""})
        EXPECT_NE(version.find(text), std::string::npos) << text << "\n" << version;
}

// The linker writes the stub's own image checksum; the packer's sum over
// the same bytes must agree with it.
TEST(WindowsStubBinary, ThePackersChecksumAgreesWithTheLinkers)
{
    std::string stub = readFile(builtWindowsStubPath());
    // The low two bytes of the PE header's offset, little-endian; this reads offsets up to 65,535.
    const std::size_t field = static_cast<unsigned char>(stub[0x3c]) | static_cast<unsigned char>(stub[0x3d]) << 8;
    // The optional header starts 24 bytes behind the PE offset (4 bytes of signature, 20 of file
    // header), and CheckSum lies 64 bytes into it.
    const std::size_t at = field + 24 + 64;
    std::uint32_t written = 0;
    // The field is little-endian, so the loop starts at its highest byte: bytes 78 56 34 12 become
    // 0x12345678.
    for (int i = 3; i >= 0; --i)
        written = written << 8 | static_cast<unsigned char>(stub[at + i]);
    ASSERT_NE(written, 0u) << "the linker wrote no checksum";
    // A PE checksum is defined with its own field counted as zero. Left in place, the linker's
    // value would enter the sum and the two could not be compared.
    stub.replace(at, 4, std::string(4, '\0'));
    format::pe::ImageChecksum checksum;
    checksum.add(reinterpret_cast<const std::uint8_t*>(stub.data()), stub.size());
    EXPECT_EQ(checksum.finish(), written);
}

TEST(WindowsStubBinary, ItsOwnHeadersGiveItsLength)
{
    const int fd = ::open(builtWindowsStubPath().c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    std::int64_t length = 0;
    reader::ReadError error;
    reader::StubKind kind = reader::StubKind::Unknown;
    // Nothing follows the program in the bare stub, so the length worked out from its headers has
    // to equal the file's size.
    const auto size = static_cast<std::int64_t>(fs::file_size(builtWindowsStubPath()));
    EXPECT_EQ(reader::findStubLength(fd, size, &length, &error, &kind), Status::Ok) << error.message;
    EXPECT_EQ(length, size);
    EXPECT_EQ(kind, reader::StubKind::Windows);
    ::close(fd);
}

// ---- PE headers ------------------------------------------------------------------

// A PE32+ image made by hand: DOS header, PE header at 64, the optional
// header with 16 data directories, the section table at 328.
struct Pe {
    std::string image;

    // The image starts as zeros, so a field not set here reads as 0. The header fields written
    // here reach byte 200, and a section entry needs 328 + 40 * (index + 1) bytes; `length` must
    // cover what is written, as put checks no bounds.
    explicit Pe(std::size_t length, int sections, std::uint16_t magic = 0x20b) : image(length, '\0')
    {
        // Written low byte first, 0x5a4d becomes 'M' (0x4d) and then 'Z' (0x5a).
        put(0, 2, 0x5a4d);  // "MZ"
        put(0x3c, 4, 64);
        image.replace(64, 4, std::string("PE\0\0", 4));
        put(68, 2, 0x8664);
        put(70, 2, static_cast<std::uint64_t>(sections));
        // The optional header's size: 112 bytes of fields plus 16 directories of 8 bytes make 240.
        // It starts at 64 + 24 = 88, which puts the section table at 88 + 240 = 328. The size
        // stays 240 when the magic is that of PE32, so the table does not move.
        put(84, 2, 240);
        put(88, 2, magic);
        put(88 + 60, 4, 512);  // SizeOfHeaders
        // The number of data directories, at its PE32+ place. A PE32 header keeps this count at 92
        // instead, so a test that needs it there has to write it itself.
        put(88 + 108, 4, 16);
    }
    // A section header is 40 bytes long, with the size of the raw data at 16 and its file offset
    // at 20. For index 1 the two fields land at 384 and 388. The section's end in the file is
    // offset + size.
    Pe& section(int index, std::uint32_t offset, std::uint32_t size)
    {
        put(328 + 40 * index + 16, 4, size);
        put(328 + 40 * index + 20, 4, offset);
        return *this;
    }
    // Directory 4 is the certificate table. Its entry, at 88 + 112 + 32 = 232, holds a file
    // offset, unlike the other directories, which hold memory addresses.
    Pe& certificates(std::uint32_t offset, std::uint32_t size)
    {
        put(88 + 112 + 4 * 8, 4, offset);
        put(88 + 112 + 4 * 8 + 4, 4, size);
        return *this;
    }
    // The packer's record of file 0's length in the DOS header.
    Pe& record(std::uint64_t packedLength)
    {
        // Four bytes replace four, so the image keeps its length and the fields behind the mark
        // stay in place.
        image.replace(0x28, 4, "FdkL");
        put(0x2c, 8, packedLength);
        return *this;
    }
    // Bytes after the program: the set's data, here never zero.
    Pe& data(std::size_t from, std::size_t to, char byte = 'd')
    {
        // The range is half open: data(2000, 2605) fills 2000 to 2604 and leaves 2605 as the
        // image's zero. The replacement is as long as what it replaces, so `to` must not pass the
        // image's end.
        image.replace(from, to - from, std::string(to - from, byte));
        return *this;
    }
    Pe& symbols(std::uint32_t offset, std::uint32_t count, std::uint32_t stringsLength)
    {
        // The file header's symbol table offset and count. A symbol takes 18 bytes, and the string
        // table right behind starts with its own length, which includes those 4 bytes. With
        // symbols(2000, 10, 40) the length is written at 2180 and the program ends at 2220.
        put(76, 4, offset);
        put(80, 4, count);
        put(offset + 18 * count, 4, stringsLength);
        return *this;
    }
    // Writes the low `width` bytes of the value, lowest first. There is no bounds check: `at +
    // width` must not exceed the image's size.
    void put(std::size_t at, int width, std::uint64_t value)
    {
        for (int i = 0; i < width; ++i)
            image[at + i] = static_cast<char>(value >> (8 * i));
    }
};

// The status decides which fields count: `length` and `packed` are compared for Ok rows, `message`
// for the others, where it need only be a part of the error text.
struct PeCase {
    const char* label;
    std::string image;
    Status status;
    std::int64_t length;
    const char* message;
    std::int64_t packed = -1;  // where the data ends; -1: the file's length
};

// Most rows share one layout: a section from 512 with 1488 bytes ends the program at 2000, the
// set's data follows, and a certificate table of 392 bytes at 2608 ends the file at 3000. A row
// then changes one thing, so its outcome can be put down to that.
std::vector<PeCase> peCases()
{
    std::vector<PeCase> cases;
    cases.push_back({"two_sections", Pe(2000, 2).section(0, 512, 1000).section(1, 1512, 488).image, Status::Ok, 2000, ""});
    // The program ends at the furthest section end, not at that of the last header: section 0 ends
    // at 2000, section 1 at 1512.
    cases.push_back({"furthest_section_first", Pe(2000, 2).section(0, 1512, 488).section(1, 512, 1000).image, Status::Ok,
                     2000, ""});
    // Section 1 has no bytes in the file, so its offset of 999'999 must neither count as the end
    // nor be refused as past it. The program ends at 512 + 1000 = 1512, in a file of 1600.
    cases.push_back({"uninitialised_section_ignored",
                     Pe(1600, 2).section(0, 512, 1000).section(1, 999'999, 0).image, Status::Ok, 1512, ""});
    // Signed before any data followed: the signature is the program's own.
    cases.push_back({"own_signature_with_data_behind",
                     Pe(3500, 1).section(0, 512, 1488).certificates(2000, 1000).data(3000, 3500).image, Status::Ok,
                     3000, ""});
    // With nothing behind the table, the signature is left out of both lengths: 2000, not 3000. In
    // the row above, 500 bytes follow it and it counts as part of the program.
    cases.push_back({"signed_program_alone", Pe(3000, 1).section(0, 512, 1488).certificates(2000, 1000).image,
                     Status::Ok, 2000, "", 2000});
    // File 0 signed after packing: the table ends the file, aligned to 8
    // bytes behind the data by zeros; the record tells where the data ended.
    cases.push_back({"signed_after_packing",
                     Pe(3000, 1).section(0, 512, 1488).data(2000, 2605).record(2605).certificates(2608, 392).image,
                     Status::Ok, 2000, "", 2605});
    // The data's last two bytes, 2603 and 2604, are zeros themselves. Counting zeros back from the
    // signature would give 2603; the record keeps 2605.
    cases.push_back({"signed_after_packing_data_ending_in_zeros",
                     Pe(3000, 1).section(0, 512, 1488).data(2000, 2603).record(2605).certificates(2608, 392).image,
                     Status::Ok, 2000, "", 2605});
    cases.push_back({"signed_after_packing_without_padding",
                     Pe(3000, 1).section(0, 512, 1488).data(2000, 2608).record(2608).certificates(2608, 392).image,
                     Status::Ok, 2000, "", 2608});
    // 2608 is a multiple of 8 and the byte before the table is not zero, so there is no padding
    // and the data's end is certain without a record.
    cases.push_back({"unrecorded_data_that_needed_no_padding",
                     Pe(3000, 1).section(0, 512, 1488).data(2000, 2608).certificates(2608, 392).image, Status::Ok,
                     2000, "", 2608});
    // The zeros from 2605 to 2607 may be padding or data, and without a record nothing tells
    // which, so the file is refused instead of its end being guessed.
    cases.push_back({"unrecorded_data_before_zeros",
                     Pe(3000, 1).section(0, 512, 1488).data(2000, 2605).certificates(2608, 392).image, Status::Damaged,
                     0, "does not record where its data ended before (it was packed by an older Farrowdeck)"});
    // 2609 lies one byte inside the certificate table, which starts at 2608.
    cases.push_back({"recorded_length_behind_the_signature",
                     Pe(3000, 1).section(0, 512, 1488).data(2000, 2608).record(2609).certificates(2608, 392).image,
                     Status::Damaged, 0, "its recorded length does not fit its signature"});
    // Aligning to 8 bytes adds at most 7. The gap from 2600 to 2608 is 8, though its bytes are
    // zeros.
    cases.push_back({"recorded_length_more_than_padding_before_it",
                     Pe(3000, 1).section(0, 512, 1488).data(2000, 2600).record(2600).certificates(2608, 392).image,
                     Status::Damaged, 0, "its recorded length does not fit its signature"});
    // The gap of 3 bytes would fit as padding, but bytes 2605 to 2607 hold data.
    cases.push_back({"padding_that_is_not_zeros",
                     Pe(3000, 1).section(0, 512, 1488).data(2000, 2608).record(2605).certificates(2608, 392).image,
                     Status::Damaged, 0, "its recorded length does not fit its signature"});
    // 1999 is one byte short of the program's end at 2000.
    cases.push_back({"recorded_length_inside_the_program",
                     Pe(3000, 1).section(0, 512, 1488).data(2000, 2608).record(1999).certificates(2608, 392).image,
                     Status::Damaged, 0, "its recorded length does not fit its signature"});
    // The record is used to find the data's end before a signature. With no certificate table it
    // has no say: the data ends with the file at 2700, not at 2605.
    cases.push_back({"record_without_a_signature", Pe(2700, 1).section(0, 512, 1488).data(2000, 2700).record(2605).image,
                     Status::Ok, 2000, ""});
    cases.push_back({"symbol_table", Pe(2300, 1).section(0, 512, 1488).symbols(2000, 10, 40).image, Status::Ok,
                     2000 + 180 + 40, ""});
    // The sections are found as in a PE32+ image, through the optional header's stored size, so
    // the end is again 2000.
    cases.push_back({"pe32", Pe(2000, 1, 0x10b).section(0, 512, 1488).image, Status::Ok, 2000, ""});
    // 512 + 1489 = 2001, one byte more than the file has.
    cases.push_back({"section_past_the_end", Pe(2000, 1).section(0, 512, 1489).image, Status::Damaged, 0,
                     "its sections run past the end of the file"});
    // 2000 + 1001 = 3001, again one byte too many.
    cases.push_back({"certificates_past_the_end", Pe(3000, 1).section(0, 512, 1488).certificates(2000, 1001).image,
                     Status::Damaged, 0, "its certificate table run past the end of the file"});
    {
        // Three section headers need 328 + 3 * 40 = 448 bytes, and the file has 440. SizeOfHeaders
        // is lowered from 512, so that it does not run past the end as well.
        Pe table(440, 3);
        table.put(88 + 60, 4, 400);  // SizeOfHeaders within the file
        cases.push_back({"section_table_past_the_end", table.image, Status::Damaged, 0,
                         "its section headers run past the end of the file"});
        Pe far(600, 0);
        // Near the top of 32 bits on purpose: adding the 24 bytes up to the optional header gives
        // 0x100000008, which would wrap to 8 in 32-bit arithmetic and seem to lie inside the file.
        far.put(0x3c, 4, 0xfffffff0u);
        cases.push_back({"pe_header_past_the_end", far.image, Status::Damaged, 0, "its headers run past the end"});
        Pe noSignature(2000, 1);
        noSignature.section(0, 512, 1488);
        noSignature.image[64] = 'X';
        cases.push_back({"no_pe_signature", noSignature.image, Status::Damaged, 0, "has no PE header"});
    }
    // 0x107 is neither of the two kinds the other rows use, 0x10b for PE32 and 0x20b for PE32+.
    cases.push_back({"unknown_optional_header", Pe(2000, 1, 0x107).section(0, 512, 1488).image, Status::Damaged, 0,
                     "optional header is of an unknown kind"});
    // 34 bytes that begin like a Windows program but end before the PE header's offset at 0x3c
    // could be read. The explicit length of 4 keeps the zeros of the literal.
    cases.push_back({"shorter_than_a_dos_header", std::string("MZ\0\0", 4) + std::string(30, '\0'), Status::Damaged, 0,
                     "cut off"});
    cases.push_back({"neither", std::string(300, 'x'), Status::Damaged, 0,
                     "is not a self-extracting archive (it begins with neither a Windows nor a Linux program)"});
    return cases;
}

TEST(FindStubLength, ReadsTheEndFromThePeHeaders)
{
    TempDir dir;
    for (const PeCase& row : peCases()) {
        // The label names both the trace and the file, so labels must be unique and fit for a file
        // name.
        SCOPED_TRACE(row.label);
        const std::string path = dir.file(row.label);
        writeFile(path, row.image);
        const int fd = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        reader::StubExtent extent;
        reader::ReadError error;
        const auto size = static_cast<std::int64_t>(row.image.size());
        EXPECT_EQ(reader::findStub(fd, size, &extent, &error), row.status) << error.message;
        if (row.status == Status::Ok) {
            EXPECT_EQ(extent.stubLength, row.length);
            // A negative `packed` stands for the file's own length, the outcome where no signature
            // was added behind the data.
            EXPECT_EQ(extent.packedLength, row.packed < 0 ? size : row.packed);
            EXPECT_EQ(extent.kind, reader::StubKind::Windows);
        } else {
            EXPECT_NE(std::string(error.message).find(row.message), std::string::npos) << error.message;
        }
        ::close(fd);
    }
}

// The two header fields a signature appended after packing changes, which
// readers put back to check file 0 against a checksum file written before:
// the CheckSum and the certificate table's entry, of PE32+ and PE32.
TEST(FindStubLength, FindsTheFieldsSigningChanges)
{
    TempDir dir;
    // A PE32 header has its directories at 96, not 112, so the certificate entry is expected at 88
    // + 96 + 32 = 88 + 128. The constructor wrote the count at its PE32+ place, hence the second
    // write at 92.
    Pe pe32(2000, 1, 0x10b);
    pe32.put(88 + 92, 4, 16);  // NumberOfRvaAndSizes of a PE32 header
    Pe fewDirectories(2000, 1);
    // Four directories are numbers 0 to 3, and the certificate table is number 4. The reader then
    // reports 0 for its entry.
    fewDirectories.put(88 + 108, 4, 4);  // no certificate entry among them
    const struct {
        const char* label;
        std::string image;
        std::int64_t checksumAt;
        std::int64_t certificateEntryAt;
    } rows[] = {
        {"pe32_plus", Pe(2000, 1).section(0, 512, 1488).image, 88 + 64, 88 + 144},
        {"pe32", pe32.section(0, 512, 1488).image, 88 + 64, 88 + 128},
        {"four_directories", fewDirectories.section(0, 512, 1488).image, 88 + 64, 0},
        {"the_built_stub", readFile(builtWindowsStubPath()), 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const std::string path = dir.file(row.label);
        writeFile(path, row.image);
        const int fd = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        reader::StubExtent extent;
        reader::ReadError error;
        ASSERT_EQ(reader::findStub(fd, static_cast<std::int64_t>(row.image.size()), &extent, &error), Status::Ok)
            << error.message;
        ::close(fd);
        // A checksumAt of 0 marks the built stub, whose PE header's offset is up to the linker;
        // the forged images have theirs at 64.
        if (row.checksumAt == 0) {
            // The linker's PE32+ image: the fields follow from e_lfanew.
            const std::int64_t optional =
                (static_cast<unsigned char>(row.image[0x3c]) | static_cast<unsigned char>(row.image[0x3d]) << 8) + 24;
            EXPECT_EQ(extent.checksumAt, optional + 64);
            // The entry's place in a PE32+ optional header: 112 + 4 * 8 = 144.
            EXPECT_EQ(extent.certificateEntryAt, optional + 144);
            EXPECT_EQ(row.image.substr(static_cast<std::size_t>(optional + 144), 8), std::string(8, '\0'))
                << "the stub is not signed: its certificate entry was zeros before any signing";
            continue;
        }
        EXPECT_EQ(extent.checksumAt, row.checksumAt);
        EXPECT_EQ(extent.certificateEntryAt, row.certificateEntryAt);
    }
}

// ---- Names -------------------------------------------------------------------------

TEST(NameRules, WindowsRefusesWhatItWouldMisread)
{
    struct Row {
        std::string name;
        bool posix;
        bool windows;
    };
    // The rows fall into names both rules take, names both refuse, and names Windows alone
    // refuses; the last two, with control characters, are refused by both. A device name counts
    // whatever its case and extension ("Nul.tar.gz"), with a blank before the dot ("NUL .txt"), or
    // with a superscript digit (\xc2\xb9 is a raised 1). "com10" and "lpt0.txt" are ordinary
    // names.
    const std::vector<Row> rows = {
        {"report.pdf", true, true},
        {"r\xc3\xa9sum\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac.txt", true, true},
        {".profile", true, true},
        {"console.txt", true, true},
        {"com10", true, true},
        {"lpt0.txt", true, true},
        {"nul-not.txt", true, true},
        {"", false, false},
        {".", false, false},
        {"..", false, false},
        {"a/b", false, false},
        {std::string("a\0b", 3), false, false},
        {"CON", true, false},
        {"con.txt", true, false},
        {"Nul.tar.gz", true, false},
        {"aux", true, false},
        {"prn.", true, false},
        {"NUL .txt", true, false},
        {"COM1", true, false},
        {"com9.log", true, false},
        {"LPT1", true, false},
        {"lpt5.doc", true, false},
        {"COM\xc2\xb9.txt", true, false},
        {"CONIN$", true, false},
        {"name.", true, false},
        {"name ", true, false},
        {"a\\b", true, false},
        {"a:b", true, false},
        {"a*b", true, false},
        {"a?b", true, false},
        {"a\"b", true, false},
        {"a<b", true, false},
        {"a>b", true, false},
        {"a|b", true, false},
        {"tab\there", false, false},
        {"del\x7f", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The name goes in with its length, so the zero byte in "a\0b" is seen; read as a C string
        // it would be the harmless "a".
        EXPECT_EQ(reader::nameIsSafe(row.name.data(), row.name.size(), reader::NameRules::Posix), row.posix);
        EXPECT_EQ(reader::nameIsSafe(row.name.data(), row.name.size(), reader::NameRules::Windows), row.windows);
    }
}

// ---- Sets headed by the Windows stub, read on Linux ----------------------------------

class WindowsSetOnLinux : public StubFixture {
protected:
    void SetUp() override
    {
        // Chosen before the base class's SetUp, so that it already finds the system set.
        m_system = StubSystem::Windows;
        StubFixture::SetUp();
    }
};

TEST_F(WindowsSetOnLinux, TheReaderFindsTheHeaderBehindThePeStub)
{
    const std::string source = patternBytes(900'000, 8);
    const PackedSet set = pack("w.bin", source, "pw", 400'000);
    ASSERT_EQ(set.parts.size(), 2u);
    const std::string file0 = readFile(set.file0);
    EXPECT_EQ(file0.substr(0, 2), "MZ");
    // The packer's record of file 0's length, in the DOS header.
    EXPECT_EQ(file0.substr(0x28, 4), "FdkL");
    std::uint64_t recorded = 0;
    // Bytes 0x33 down to 0x2c, since the length is stored little-endian. File 0 is unsigned here,
    // so the record equals its whole size.
    for (int i = 7; i >= 0; --i)
        recorded = recorded << 8 | static_cast<unsigned char>(file0[0x2c + i]);
    EXPECT_EQ(recorded, file0.size());

    reader::SetReader setReader;
    reader::ReadError error;
    ASSERT_EQ(reader::openSet(&setReader, set.file0.c_str(), &error), Status::Ok) << error.message;
    // The set's header starts where the stub ends, so the length found from the PE headers has to
    // match the stub's bytes exactly.
    EXPECT_EQ(setReader.info.stubLength, static_cast<std::int64_t>(stubBytes().size()));
    EXPECT_EQ(setReader.info.signatureLength, 0);
    reader::ExtractOptions options;
    options.outputDir = nullptr;
    const std::string out = outFolder();
    // The options hold a bare pointer into `out`, so that string must live, unchanged, until
    // extractSet returns.
    options.outputDir = out.c_str();
    options.password = reinterpret_cast<const std::uint8_t*>("pw");
    // The length leaves out the literal's closing zero, which is not part of the password.
    options.passwordLength = 2;
    ASSERT_EQ(reader::extractSet(&setReader, options, nullptr, nullptr, nullptr, &error), Status::Ok) << error.message;
    reader::closeSet(&setReader);
    EXPECT_EQ(readFile(out + "/w.bin"), source);
}

}  // namespace
}  // namespace farrowdeck::test
