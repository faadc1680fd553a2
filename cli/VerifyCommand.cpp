// verify: checks a set as far as it can be checked without writing.

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/InterruptedPacks.h"
#include "cli/ReadFace.h"

namespace farrowdeck::cli {
namespace {

using reader::Status;

// The marks in braces are filled by helpText, so this text must not be printed directly. A new
// mark needs a replacement there too.
const char* const VerifyHelp = R"(Usage: farrowdeck-cli verify SET.exe [password options]

Checks that every file of the set is present and of the right length and,
when a password is given (--password-stdin, --password-file or
{variable}), that it is the set's password. When the set's checksum
file (<name>.sha256) lies beside it, reads every file and checks its content
too, naming each damaged file; the line of the packed file itself is checked
when the set is not scrambled or the password is given. Of an encrypted
set, the password opens every chunk and checks its tag (a checksum file
then names a damaged file before the password is tried). Writes nothing.
Whatever would make extract refuse the set before it writes is told with
extract's exit status: a stored name that is no plain file name ({damaged}), or one
this system cannot give a file, such as a name longer than a file name may
be here ({io}). --name NAME checks the set as extract --name NAME would: the
stored name is then not used. -q, --quiet prints nothing on success;
-h, --help shows this text.
)";

// Expects a set that passed the sequence. What it names depends on what was learned: an encrypted
// set without its password gets neither name nor size, a set whose last part is unchecked gets its
// name only, and the rest get both.
void printSummary(const reader::SetInfo& info, bool password)
{
    if (info.encrypted && !password)
        std::cout << "OK: an encrypted set";
    else if (reader::lastPartUnchecked(info))
        std::cout << "OK: " << printableName(info);
    else
        std::cout << "OK: " << printableName(info) << ", " << bytes(reader::rebuiltSize(info));
    std::cout << " in " << info.fileCount << (info.fileCount == 1 ? " file" : " files") << ", runs on "
              << systemName(info);
    // A wrong password has already ended the command, so one that was given can be called correct
    // here.
    if (reader::needsPassword(info))
        std::cout << (password ? ", password correct" : ", password not checked");
    if (reader::lastPartUnchecked(info))
        std::cout << "; " << lastPartNotChecked(info);
    std::cout << "\n";
}

// `packedChecked` matters only for a set that is not encrypted and has a checksum file. For an
// encrypted one the checksum match and the chunk tags are told separately, so without a password
// the line can still say that every file matches.
void printContent(const reader::SetInfo& info, bool password, bool packedChecked)
{
    const std::string checksums = checksumFileName(info);
    if (info.encrypted)
        std::cout << (info.hasChecksums ? "Every file matches " + checksums + "; " : std::string())
                  << (password ? "every encrypted chunk authenticates\n"
                               : "the encrypted chunks need the password and were not checked\n");
    else if (!info.hasChecksums)
        std::cout << contentNotChecked(info) << "\n";
    else if (packedChecked)
        std::cout << "Content matches " << checksums << ", the packed file's line included\n";
    else
        std::cout << "Content matches " << checksums
                  << "; the packed file's line needs the password and was not checked\n";
    if (const std::string note = signedNote(info); !note.empty())
        std::cout << "Note: " << note << "\n";
    // The stored name's note is held back in the same case in which printSummary leaves out the
    // name.
    if (const std::string note = info.encrypted && !password ? std::string() : nameNote(info); !note.empty())
        std::cout << "Note: " << note << "\n";
}

}  // namespace

int runVerify(const std::vector<std::string>& argv)
{
    // The first list holds plain switches, the second the options that take a value.
    const Arguments args(argv, {"--password-stdin", "--quiet", "--help"}, {"--password-file", "--name"});
    // Handled before the set's path is asked for, so --help works alone.
    if (args.has("--help")) {
        std::cout << helpText(VerifyHelp);
        return ExitOk;
    }
    const std::string& setPath = args.single("SET.exe (see farrowdeck-cli verify --help)");
    if (!args.has("--quiet"))
        noteInterruptedPacks(setPath);
    const std::optional<std::string> name = args.value("--name");
    // Checked before the set is opened, so an unusable name is a usage error even when the set is
    // missing or damaged.
    if (name && !reader::nameIsSafe(name->data(), name->size(), reader::NameRules::Native))
        throw usageError("--name takes a name this system can give a file (no folder, no reserved name or "
                         "character), not " + *name);
    // From here on, an error thrown below still closes the set, through the destructor of OpenSet.
    OpenSet set(setPath);
    CliFace face(args);
    reader::ReadRequest request;
    // A password source that cannot be read fails verify, whatever the set.
    request.takePasswordAlways = true;
    // Points into `name`, which lives until the function returns; null means no name was chosen.
    request.chosenName = name ? name->c_str() : nullptr;
    reader::ReadOutcome outcome;
    reader::runVerifySequence(set.get(), request, face.callbacks(), &outcome);
    // Must precede the status test: an unreadable password file should be reported as such, not as
    // the step it stopped.
    face.rethrowHeld();
    if (outcome.status != Status::Ok)
        throw stepFailure(face, outcome, set.info());
    if (!args.has("--quiet")) {
        const bool password = outcome.passwordGiven;
        printSummary(set.info(), password);
        // The packed file's line counts as checked when no password is needed or one was given. A
        // scrambled set without a password therefore passes false.
        printContent(set.info(), password, !reader::needsPassword(set.info()) || password);
    }
    return ExitOk;
}

}  // namespace farrowdeck::cli
