#pragma once
// The rules of job preparation that the window and the command line share:
// the split size presets, the custom size, the figures of a job and the
// output path. The window adds the prompts and the summary around them.

#include <array>
#include <cstdint>
#include <string>

#include "pack/SplitJob.h"

namespace farrowdeck {

inline constexpr std::array<std::int64_t, 13> SplitSizePresets = {
    102'400,    512'000,    1'048'576,   1'468'006,   2'097'152,   5'242'880,  10'485'760,
    20'971'520, 52'428'800, 104'857'600, 157'286'400, 681'574'400, 734'003'200,
};

enum class SizeUnit { KB = 0, MB = 1, GB = 2 };

// value × 1024^(unit + 1), rounded to nearest with ties to even. Raises
// PackError("Invalid floating point operation") when the product does not
// fit a signed 64-bit count (or is not a number).
std::int64_t customSplitSize(long double value, SizeUnit unit);

// Why `path` cannot be packed when it names no file: a folder is told as a
// folder ("<path> is a folder; give the file to pack", as the command line
// says it), anything else as "File not found : <path>".
std::string noSourceFileMessage(const std::string& path);

// Length of the header that the run writes for these fields (S excluded).
std::int64_t archiveHeaderLength(const std::string& extension, const std::string& password,
                                 const std::string& baseName);

// Fills the job's figures from the source, the password and the stub under
// job.appFolder: sourcePath, baseName, headerSize, fileSize, remaining and
// partCount (cryptOnly and, in split mode, splitSize must be set already).
// Raises PackError with the program's messages: noSourceFileMessage(),
// "Fatal error : cannot find ", "Minimum split size is ", and for a source
// that exists but cannot be read, "Cannot read "; "Cannot pack " for a
// name its readers would refuse (see checkSetNames).
void fillJobFigures(SplitJob& job, const std::string& sourcePath, const std::string& password);

// `folder`, a separator, the set's name (setStemFor) and ".exe".
std::string outputPathFor(const std::string& folder, const std::string& baseName,
                          const std::string& extension = {});

}  // namespace farrowdeck
