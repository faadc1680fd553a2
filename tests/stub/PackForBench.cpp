// Packs a file with the real run, for the extraction benchmarks:
//   stub_bench_pack APP_FOLDER SOURCE OUTPUT_FOLDER SPLIT_SIZE|crypt [linux|windows]
// with the Linux stub (APP_FOLDER/stubL/stub) unless told otherwise. The
// password comes from FARROWDECK_PASSWORD (empty when unset). Prints the
// path of file 0.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "pack/PackError.h"
#include "pack/JobRules.h"
#include "pack/SplitRun.h"

int main(int argc, char** argv)
{
    using namespace farrowdeck;
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: %s APP_FOLDER SOURCE OUTPUT_FOLDER SPLIT_SIZE|crypt [linux|windows]\n",
                     argv[0]);
        return 2;
    }
    const char* password = std::getenv("FARROWDECK_PASSWORD");
    try {
        SplitJob job;
        job.appFolder = std::string(argv[1]) + "/";
        job.stubSystem = argc == 6 && std::string(argv[5]) == "windows" ? StubSystem::Windows : StubSystem::Linux;
        job.cryptOnly = std::string(argv[4]) == "crypt";
        job.splitSize = job.cryptOnly ? 0 : std::stoll(argv[4]);
        fillJobFigures(job, argv[2], password ? password : "");
        job.outputPath = outputPathFor(argv[3], job.baseName);
        if (runSplitJob(job, password ? password : "", ProgressSink{}) != RunOutcome::Completed)
            return 1;
        std::printf("%s\n", job.outputPath.c_str());
    } catch (const PackError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
