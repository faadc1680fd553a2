/*
 * Turns a prepared job into the text lines of the summary window. summaryLines reads the figures
 * already stored in the job and pushes one entry per fact in display order, so the job has to be
 * filled in first. The lookups then search that list by item, and a line the job does not call for
 * is simply missing from it.
 */
#include "forms/SummaryLines.h"

#include <algorithm>

#include "format/ChecksumLine.h"
#include "format/SetNames.h"

namespace farrowdeck::forms {

const SummaryLine* SummaryLines::find(SummaryItem item) const
{
    const auto found = std::find_if(lines.begin(), lines.end(),
                                    [item](const SummaryLine& line) { return line.item == item; });
    // The pointer goes into the lines vector, so it is good only until lines is changed or
    // destroyed.
    return found == lines.end() ? nullptr : &*found;
}

std::string SummaryLines::caption(SummaryItem item) const
{
    const SummaryLine* line = find(item);
    return line ? line->caption : std::string();
}

std::string SummaryLines::value(SummaryItem item) const
{
    const SummaryLine* line = find(item);
    return line ? line->value : std::string();
}

std::string checksumFileName(const SplitJob& job)
{
    // The file's name as the set will carry it: file 0 is <baseName>.exe.
    const std::string file0 = job.baseName + format::ProgramExtension;
    // Room for all of file 0's name plus the extension, though only the stem is kept: base name
    // "report" gives "report.exe", then "report.sha256".
    std::string checksums(file0.size() + sizeof format::ChecksumExtension, '\0');
    const std::size_t stem = format::stemLength(file0.c_str(), file0.size());
    const int length = format::checksumFilePath(checksums.data(), checksums.size(), file0.substr(0, stem).c_str());
    // A negative length becomes 0 and gives an empty name; cast directly to size_t it would be a
    // huge size and resize would throw.
    checksums.resize(static_cast<std::size_t>(std::max(0, length)));
    return checksums;
}

SummaryLines summaryLines(const SplitJob& job, const NumberSeparators& separators)
{
    SummaryLines summary;
    summary.lines.push_back({SummaryItem::FileSize, "File size   : ", FormatFileSize(job.fileSize, separators)});
    summary.lines.push_back({SummaryItem::StubSize, "Stub size : ", FormatFileSize(job.headerSize, separators)});
    // Crypt-only leaves out the file count line, so find(SummaryItem::FileCount) returns nullptr
    // for such a job.
    if (job.cryptOnly) {
        summary.lines.push_back({SummaryItem::Split, "Do not split, crypt only", ""});
    } else {
        summary.lines.push_back({SummaryItem::Split, "Split Size :", FormatFileSize(job.splitSize, separators)});
        // One file too is "files": the window has no singular form.
        summary.lines.push_back(
            {SummaryItem::FileCount, std::to_string(job.partCount) + " files will be created", ""});
    }
    if (job.writeChecksums)
        summary.lines.push_back({SummaryItem::Checksums, "Plus the checksum file " + checksumFileName(job), ""});
    summary.lines.push_back({SummaryItem::System, job.stubSystem == StubSystem::Linux ? "The set runs on Linux"
                                                                                       : "The set runs on Windows",
                             ""});
    if (job.encrypt)
        summary.lines.push_back({SummaryItem::Protection, "Password: strong encryption", ""});
    else
        summary.lines.push_back({SummaryItem::Protection, "Password: classic scrambling", ClassicReadableNote});
    return summary;
}

}  // namespace farrowdeck::forms
