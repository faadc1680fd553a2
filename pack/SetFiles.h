#pragma once
// The files of a set as names on disk: which they are, which of them exist
// already, and which may never be written.

#include <cstdint>
#include <string>
#include <vector>

#include "pack/SplitJob.h"

namespace farrowdeck {

// The name of the set (file 0's name less ".exe") made from a source named
// `baseName` followed by `extension`: the base name less any dots it
// begins with, since a set is sent to someone and a hidden one would be
// missed (and ".profile" and ".bashrc" would both give ".exe"). A name
// that is only a dot and its extension takes the extension's text
// (".hidden": "hidden"); one of dots alone stays as it is.
std::string setStemFor(const std::string& baseName, const std::string& extension);

// Part file `n` of the set whose file 0 is `outputPath`: "<stem>.<n>".
std::string partPathFor(const std::string& outputPath, std::int64_t n);

// The checksum file of the set whose file 0 is `outputPath`: "<stem>.sha256".
std::string checksumPathFor(const std::string& outputPath);

// Every file the job writes, in order: file 0, the part files, then the
// checksum file when the job writes one.
std::vector<std::string> setFilePaths(const SplitJob& job);

// Every name the job's set answers to: setFilePaths, and the checksum
// file's name also when the job writes none -- every reader of the set
// looks for <stem>.sha256, and one found there would call the new set
// damaged. What exists under these names is the set's clash.
std::vector<std::string> setNamePaths(const SplitJob& job);

// A file of the set that must not be written: the source (it would be
// gone before it is read) or the self-extractor the set is made from.
struct ProtectedSetFile {
    std::string path;    // empty when there is none
    std::string reason;  // what it is: "is the source file itself", ...
};
ProtectedSetFile protectedSetFile(const SplitJob& job);

// What exists under the job's set names now (setNamePaths), in set order; a
// symbolic link counts whether or not it leads anywhere.
std::vector<std::string> existingSetFiles(const SplitJob& job);

// Raises PackError when a name of the job's set is one its readers
// refuse: a file name with control bytes or layout controls
// (text::isLayoutControl), or, for a set for Windows, one
// Windows cannot hold (read/Names.cpp's rules); or a set file's name longer
// than the system takes (file 0, the last part and the checksum file, which
// readers look for even when the job writes none). job.sourcePath,
// baseName, partCount and stubSystem must be set.
void checkSetNames(const SplitJob& job);

// The part-file count stored in the header of the set whose file 0 is
// `path` (a set the reader knows, or one that begins with the bytes of the
// self-extractor at `stubPath`); -2 when that is no readable set, -1 a
// crypt-only set.
std::int32_t storedPartFileCount(const std::string& path, const std::string& stubPath);

}  // namespace farrowdeck
