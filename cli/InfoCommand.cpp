// info: what a set holds, without writing anything.

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/ReadFace.h"
#include "support/SizeText.h"

namespace farrowdeck::cli {
namespace {

using reader::ReadStep;
using reader::Status;

const char* const InfoHelp = R"(Usage: farrowdeck-cli info SET.exe [password options]

Shows what a set holds: the file's name and size, the system its program
runs on, the set's files, and whether the data is scrambled or encrypted.
Of an encrypted set it tells the name and size only with its password
(--password-stdin, --password-file or {variable}); without one it
says only that the set is encrypted and how many files it has. A problem
of the set (a missing or mis-sized part, a stored name that is no plain file
name) is listed and ends info with status {damaged}. Writes nothing. -h, --help
shows this text.
)";

void printLine(void* context, reader::InfoFact fact, const char* line)
{
    if (line) {
        std::cout << line << "\n";
        return;
    }
    if (fact == reader::InfoFact::Problems)
        for (const std::string& problem : static_cast<CliFace*>(context)->problems) {
            char shown[reader::MessageCapacity + 16];
            snprintf(shown, sizeof shown, reader::InfoProblemFormat, problem.c_str());
            std::cout << shown << "\n";
        }
}

void roundedSize(void*, std::int64_t bytes, char* out, std::size_t capacity)
{
    snprintf(out, capacity, "%s", FormatFileSize(bytes).c_str());
}

}  // namespace

int runInfo(const std::vector<std::string>& argv)
{
    const Arguments args(argv, {"--password-stdin", "--help"}, {"--password-file"});
    if (args.has("--help")) {
        std::cout << helpText(InfoHelp);
        return ExitOk;
    }
    OpenSet set(args.single("SET.exe (see farrowdeck-cli info --help)"));
    // Problems are lines of the info, not errors.
    CliFace face(args);
    face.collectOnly = true;
    reader::ReadFace callbacks = face.callbacks();
    callbacks.infoLine = printLine;
    callbacks.roundedSize = roundedSize;
    reader::ReadOutcome outcome;
    const Status status = reader::runInfoSequence(set.get(), reader::composeFullInfo, callbacks, &outcome);
    face.rethrowHeld();
    switch (outcome.step) {
    case ReadStep::Done:
        return ExitOk;
    case ReadStep::Name:
        return ExitDamagedSet;
    case ReadStep::CheckSet:
        if (face.problems.empty())
            throw fromReader(outcome.error);
        return static_cast<int>(status);
    default:
        throw stepFailure(face, outcome, set.info());
    }
}

}  // namespace farrowdeck::cli
