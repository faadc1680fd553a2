// libFuzzer target: the input is file 0 of a set, untrusted. It goes through
// everything the stub does with it: the ELF walk that finds the header, the
// header, the check of the parts and, when those pass, the extraction. A
// part file "fuzz.1" lies beside it so that split sets get that far too.
// What follows the last "\n#sha256\n" in the input becomes the checksum file
// "fuzz.sha256" beside it; file 0 is what comes before.
//
// Beyond the sanitizers it checks what must hold for any input: nothing is
// written outside the output folder, and an extraction that succeeds writes
// exactly the payload the check measured.

#include <dirent.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "read/SetReader.h"
#include "format/Keystream.h"

namespace {

namespace reader = farrowdeck::reader;

char g_folder[] = "/tmp/farrowdeck-fuzz-XXXXXX";
char g_file0[PATH_MAX];
char g_output[PATH_MAX];
char g_checksums[PATH_MAX];
const char ChecksumMarker[] = "\n#sha256\n";

[[noreturn]] void broken(const char* what)
{
    fprintf(stderr, "invariant broken: %s\n", what);
    abort();
}

int countEntries(const char* folder)
{
    DIR* dir = opendir(folder);
    if (!dir)
        broken("a folder of the fuzzer vanished");
    int count = 0;
    while (const dirent* entry = readdir(dir))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            ++count;
    closedir(dir);
    return count;
}

void removeFolder()
{
    char command[PATH_MAX + 16];
    snprintf(command, sizeof command, "rm -rf '%s'", g_folder);
    if (system(command) != 0)
        fprintf(stderr, "could not remove %s\n", g_folder);
}

void problemSink(void* context, const char* problem)
{
    if (strlen(problem) >= reader::MessageCapacity)
        broken("a problem longer than a message");
    ++*static_cast<int*>(context);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!mkdtemp(g_folder))
        broken("cannot make a folder");
    atexit(removeFolder);
    snprintf(g_file0, sizeof g_file0, "%s/fuzz.exe", g_folder);
    snprintf(g_output, sizeof g_output, "%s/out", g_folder);
    snprintf(g_checksums, sizeof g_checksums, "%s/fuzz.sha256", g_folder);
    mkdir(g_output, 0700);
    char part[PATH_MAX];
    snprintf(part, sizeof part, "%s/fuzz.1", g_folder);
    const int fd = open(part, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    static const char bytes[100] = "a part of one hundred bytes";
    if (fd < 0 || write(fd, bytes, sizeof bytes) != static_cast<ssize_t>(sizeof bytes))
        broken("cannot write the part");
    close(fd);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The checksum file, when the input carries one.
    unlink(g_checksums);
    const size_t markerLength = sizeof ChecksumMarker - 1;
    for (size_t at = size; at >= markerLength; --at) {
        if (memcmp(data + at - markerLength, ChecksumMarker, markerLength) == 0) {
            const int sums = open(g_checksums, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            const size_t length = size - at;
            if (sums < 0 || (length != 0 && write(sums, data + at, length) != static_cast<ssize_t>(length)))
                broken("cannot write the checksum file");
            close(sums);
            size = at - markerLength;
            break;
        }
    }
    const bool withChecksums = access(g_checksums, F_OK) == 0;

    // File 0 lives in memory; the reader only needs a descriptor and a path
    // to find the parts by.
    const int fd = memfd_create("fuzz.exe", MFD_CLOEXEC);
    if (fd < 0 || (size != 0 && write(fd, data, size) != static_cast<ssize_t>(size)))
        broken("cannot fill the memory file");

    reader::SetReader setReader;
    reader::ReadError error;
    if (reader::openSetFd(&setReader, fd, g_file0, &error) != reader::Status::Ok) {
        if (error.message[0] == '\0' || setReader.fd0 != -1)
            broken("a failed open without a message or with file 0 left open");
        return 0;
    }
    const reader::SetInfo& info = setReader.info;
    if (info.stubLength + info.headerLength > static_cast<int64_t>(size))
        broken("a header beyond the end of the file");

    int problems = 0;
    const reader::Status checked = reader::checkSet(&setReader, problemSink, &problems, &error);
    if ((checked == reader::Status::Ok) != (problems == 0))
        broken("the check's status and its problems disagree");

    char shown[4 * sizeof info.name + 1];
    reader::printableName(info, shown, sizeof shown);

    if (checked == reader::Status::Ok && reader::nameIsSafe(info)) {
        uint8_t password[farrowdeck::format::MaxShortString];
        const auto& stored = info.header.scrambledPassword;
        memcpy(password, stored.bytes, stored.length);
        farrowdeck::format::scramblePassword(password, stored.length);
        reader::ExtractOptions options;
        options.outputDir = g_output;
        options.password = password;
        options.passwordLength = stored.length;
        options.force = true;
        char written[PATH_MAX];
        if (info.hasChecksums) {
            problems = 0;
            const reader::Status content =
                reader::checkContent(&setReader, true, nullptr, nullptr, problemSink, &problems, &error);
            if (content == reader::Status::Damaged && problems == 0)
                broken("damage found by content without naming it");
        }
        if (reader::extractSet(&setReader, options, nullptr, nullptr, written, &error) == reader::Status::Ok) {
            struct stat status;
            if (stat(written, &status) != 0 || status.st_size != info.payloadSize)
                broken("the output is not the measured payload");
            if (strncmp(written, g_output, strlen(g_output)) != 0 || written[strlen(g_output)] != '/' ||
                strchr(written + strlen(g_output) + 1, '/') != nullptr)
                broken("the output is not a plain entry of the output folder");
            unlink(written);
        }
    }
    reader::closeSet(&setReader);
    if (countEntries(g_output) != 0)
        broken("something was left in the output folder");
    if (countEntries(g_folder) != (withChecksums ? 3 : 2))
        broken("something was written beside the set");
    return 0;
}
