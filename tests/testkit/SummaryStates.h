#pragma once
// The summary window's kinds of job, for the tests that look at how it is
// laid out and for the renderer: each with figures as large as they get.

#include <string>
#include <vector>

#include "pack/SplitJob.h"

namespace farrowdeck::test {

struct SummaryState {
    const char* name;
    SplitJob job;
};

inline std::vector<SummaryState> summaryStates()
{
    SplitJob split;
    split.baseName = "holiday photos";
    split.fileSize = 4'294'967'296'000LL;
    split.headerSize = 41'472;
    split.splitSize = 1'457'664;
    split.partCount = 2'946'505;
    SplitJob crypt = split;
    crypt.cryptOnly = true;
    crypt.partCount = 0;
    SplitJob strong = split;
    strong.encrypt = true;
    SplitJob onLinux = crypt;
    onLinux.stubSystem = StubSystem::Linux;
    onLinux.writeChecksums = false;
    SplitJob longName = split;
    longName.baseName = "a report with a file name much longer than the window is wide, 2026 edition";
    return {{"classic-split", split},
            {"crypt-only", crypt},
            {"encrypted", strong},
            {"linux-no-checksums", onLinux},
            {"long-file-name", longName}};
}

}  // namespace farrowdeck::test
