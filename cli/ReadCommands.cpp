// extract, info and verify: read a set without running its stub.

#include <cstdio>
#include <optional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "read/SetReader.h"
#include "cli/Arguments.h"
#include "cli/CliError.h"
#include "cli/Commands.h"
#include "cli/OutputFolder.h"
#include "cli/InterruptedPacks.h"
#include "cli/Password.h"
#include "cli/Progress.h"
#include "platform/File.h"
#include "platform/Terminal.h"
#include "support/SizeText.h"

namespace farrowdeck::cli {
namespace {

using reader::ReadError;
using reader::SetReader;
using reader::Status;

// The long option names here repeat the lists that runExtract gives to Arguments, so a new option
// has to be added in both places. The exit statuses named are promises to scripts.
const char* const ExtractHelp = R"(Usage: farrowdeck-cli extract ARCHIVE.exe [options]

Rebuilds the file that a set holds, without running the set's program. The
set is checked first; nothing is written when a part is missing or damaged,
or the password is wrong. When the set's checksum file (<name>.sha256) lies
beside it, every file is checked against it while it is read, and so is the
rebuilt file before it takes its name.

  -o, --output-dir DIR
                      where to write the file (default: the set's folder);
                      made when it is missing (exit status 5 when it cannot
                      be), and removed again when the extraction fails
  -c, --stdout        write the file to standard output instead, for a pipe;
                      no file is written or replaced. With the checksum file
                      the set's files are checked before the first byte goes
                      out; should the rebuilt bytes then not match their own
                      line, extract ends with status 4. An encrypted set's
                      chunks go out as each authenticates: one that fails
                      ends extract with status 4, the chunks before it
                      already written. Binary output is not written to a
                      terminal unless -f is given as well
  --name NAME         write the file as NAME instead of the name it was
                      packed under (for a name this system cannot hold)
  -f, --force         replace an existing file of the same name
  -q, --quiet         no progress
  --password-stdin    read the password from the first line of standard input
  --password-file F   read the password from the first line of file F
  -h, --help          show this text
Without these, the password comes from FARROWDECK_PASSWORD or is asked on the
terminal. From standard input or a file the password is the first line
without its line end: LF, CRLF, or a CR that ends the input.

Without a checksum file the content cannot be checked, and extract says so
when it is done. With one, `sha256sum -c --ignore-missing <name>.sha256` in
the set's folder checks the set's files before the rebuild, and
`sha256sum -c <name>.sha256` checks the rebuilt file too once it lies beside
them (before that, sha256sum reports it as missing). A hidden
.<name>.XXXXXXXX.part in the output folder is what an interrupted rebuild of
the file left; extract removes it when it is provably one (no program has
it open, and it holds the file's first bytes), otherwise names it and leaves
it. -q keeps both notes back.

A set for Windows is rebuilt here too: its <name>.exe does not run on Linux,
where this command takes its place.
)";

// Unlike the other two commands, info takes neither --quiet nor --name; the text has to agree with
// the lists in runInfo.
const char* const InfoHelp = R"(Usage: farrowdeck-cli info ARCHIVE.exe [password options]

Shows what a set holds: the file's name and size, the system its program
runs on, the set's files, and whether the data is scrambled or encrypted.
Of an encrypted set it tells the name and size only with its password
(--password-stdin, --password-file or FARROWDECK_PASSWORD); without one it
says only that the set is encrypted and how many files it has. A problem
of the set (a missing or mis-sized part, a stored name that is no plain file
name) is listed and ends info with status 4. Writes nothing. -h, --help
shows this text.
)";

// The promise that verify refuses what extract would refuse rests on runVerify making its checks
// in the same order as runExtract; a check added to one belongs in the other.
const char* const VerifyHelp = R"(Usage: farrowdeck-cli verify ARCHIVE.exe [password options]

Checks that every file of the set is present and of the right length and,
when a password is given (--password-stdin, --password-file or
FARROWDECK_PASSWORD), that it is the set's password. When the set's checksum
file (<name>.sha256) lies beside it, reads every file and checks its content
too, naming each damaged file; the line of the packed file itself is checked
when the set is not scrambled or the password is given. Of an encrypted
set, the password opens every chunk and checks its tag (a checksum file
then names a damaged file before the password is tried). Writes nothing.
Whatever would make extract refuse the set before it writes is told with
extract's exit status: a stored name that is no plain file name (4), or one
this system cannot give a file, such as a name longer than a file name may
be here (5). --name NAME checks the set as extract --name NAME would: the
stored name is then not used. -q, --quiet prints nothing on success;
-h, --help shows this text.
)";

// Owns one reader for the length of a command: opened by the constructor, closed by the destructor
// on a normal return and when an error is thrown later. Copying is deleted because two copies
// would both close the same reader.
class OpenSet {
public:
    explicit OpenSet(const std::string& path)
    {
        reader::initReader(&m_reader);
        const platform::PathInfo entry = platform::pathInfo(path);
        // A missing path and a folder are told apart before the reader is asked, so each gets a
        // plain message and ExitFailure instead of a status from the reader.
        if (!entry.exists)
            throw CliError(ExitFailure,
                           path + ": " + std::make_error_code(std::errc::no_such_file_or_directory).message());
        if (entry.isDirectory)
            throw CliError(ExitFailure, path + ": is a folder; give the set's .exe");
        ReadError error;
        if (reader::openSet(&m_reader, path.c_str(), &error) != Status::Ok)
            throw fromReader(error);
    }
    ~OpenSet() { reader::closeSet(&m_reader); }
    OpenSet(const OpenSet&) = delete;
    OpenSet& operator=(const OpenSet&) = delete;

    SetReader* get() { return &m_reader; }
    // A live reference, not a snapshot: a password that opens an encrypted set changes what is
    // read through it, which runInfo relies on when it looks at `unlocked`.
    const reader::SetInfo& info() const { return m_reader.info; }

    // The number of a reader Status is used as the exit status as it stands. Renumbering Status
    // would therefore change what scripts see, and the numbers in the help texts would no longer
    // hold.
    static CliError fromReader(const ReadError& error)
    {
        return CliError(static_cast<int>(error.status), error.message);
    }

private:
    SetReader m_reader;
};

// Problems are printed as they are found; the error that ends the command
// then names none of them again.
struct Printed {
    std::vector<std::string> problems;
    // Compares the characters of the whole message, not the pointer, so an error repeated from
    // another buffer is still recognised, while one worded differently counts as new.
    bool has(const char* message) const
    {
        for (const std::string& problem : problems)
            if (problem == message)
                return true;
        return false;
    }
};

// Callback for the reader's checks. `printed` must point to a Printed or be null; with null the
// problem is shown but not remembered. The text is copied, so the caller may reuse its buffer
// afterwards.
void printProblem(void* printed, const char* problem)
{
    std::cerr << "farrowdeck-cli: " << problem << "\n";
    if (printed)
        static_cast<Printed*>(printed)->problems.emplace_back(problem);
}

void printNotice(void*, const char* notice)
{
    std::cerr << "farrowdeck-cli: note: " << notice << "\n";
}

// The error that ends a command after `printed` went out: `summary` when
// the error is one of them.
CliError failure(const ReadError& error, const Printed& printed, const char* summary)
{
    // For example, when the reader already reported a missing part through printProblem and then
    // returns that same text as its error, the user sees the text once and then the summary.
    return CliError(static_cast<int>(error.status), printed.has(error.message) ? summary : error.message);
}

std::string printableName(const reader::SetInfo& info)
{
    // The text is built on the stack and copied into the returned string, so nothing refers to the
    // buffer after the return. The helpers below that fill a local buffer work the same way.
    char buffer[4 * 2 * format::MaxShortString + 1];
    return reader::printableName(info, buffer, sizeof buffer);
}

std::string bytes(std::int64_t value)
{
    char buffer[48];
    return reader::formatBytes(value, buffer, sizeof buffer);
}

std::string contentNotChecked(const reader::SetInfo& info)
{
    char buffer[reader::MessageCapacity];
    return reader::contentNotChecked(info, buffer, sizeof buffer);
}

std::string lastPartNotChecked(const reader::SetInfo& info)
{
    char buffer[reader::MessageCapacity];
    return reader::lastPartNotChecked(info, buffer, sizeof buffer);
}

// "10 bytes", and from a kilobyte on the rounded figure too:
// "1,234,567 bytes (1.2 MB)".
std::string sizeText(std::int64_t value)
{
    // 1023 gives the byte count alone; 1024 is the first value that gets the rounded figure as
    // well.
    return value < 1024 ? bytes(value) : bytes(value) + " (" + FormatFileSize(value) + ")";
}

// Only the choice of source is settled here; nothing is read until suppliedPassword gets the
// result. tooLongExit keeps its default, so a line that is too long ends a command with the status
// of a wrong password.
PasswordOptions passwordOptions(const Arguments& args)
{
    if (args.has("--password-stdin") && args.has("--password-file"))
        throw usageError("give either --password-stdin or --password-file");
    PasswordOptions options;
    options.fromStdin = args.has("--password-stdin");
    options.file = args.value("--password-file");
    return options;
}

// Checks every file of the set; problems go to standard error.
void checkWholeSet(OpenSet& set)
{
    ReadError error;
    Printed printed;
    // Each problem goes out through printProblem while the check runs, so one run can list
    // several. The error thrown afterwards only sums up, unless it says something that was not yet
    // printed.
    if (reader::checkSet(set.get(), printProblem, &printed, &error) != Status::Ok)
        throw failure(error, printed,
                      error.status == Status::Damaged ? "the set is incomplete or damaged" : "the set could not be read");
}

// "report.exe was signed after packing; ...", or empty.
std::string signedNote(const reader::SetInfo& info)
{
    char buffer[reader::MessageCapacity];
    // The flag decides, so the set has to be read far enough to settle it first; runInfo calls
    // checkFirstFile before it asks for this note.
    return info.signedAfterPacking ? reader::signedAfterPackingNote(info, buffer, sizeof buffer) : "";
}

std::string checksumFileName(const reader::SetInfo& info)
{
    char buffer[4 * io::PathCapacity + 1];
    return reader::printableFileName(info.checksumPath, buffer, sizeof buffer);
}

// Reads every file against the checksum file; problems go to standard error.
void checkWholeContent(OpenSet& set, bool checkPacked)
{
    ReadError error;
    Printed printed;
    // `checkPacked` asks for the packed file itself to be checked as well. For a scrambled or
    // encrypted set that needs the password, so callers pass true only once the password was
    // accepted or when none is needed.
    if (reader::checkContent(set.get(), checkPacked, nullptr, nullptr, printProblem, &printed, &error) !=
        Status::Ok)
        throw failure(error, printed, error.status == Status::Damaged ? "the set is damaged" : "the set could not be read");
}

// Only a head start: it gives no verdict, and passwordIsRight must still be called. The bytes are
// handed over by pointer; both callers pass a string that outlives the content check that follows.
void deriveKeyAhead(OpenSet& set, const std::string& password)
{
    reader::deriveKeyAhead(set.get(), reinterpret_cast<const std::uint8_t*>(password.data()), password.size());
}

// False for a wrong password; raises the reader's verdict when it is
// something else (file 0 damaged where the checksum file shows it).
bool passwordIsRight(OpenSet& set, const std::string& password)
{
    ReadError error;
    // A match has a lasting effect as well: it opens an encrypted set, so its name and size can be
    // read from then on. Code that shows either must come after this call.
    switch (reader::checkPassword(set.get(), reinterpret_cast<const std::uint8_t*>(password.data()), password.size(),
                                  &error)) {
    case Status::Ok:
        return true;
    case Status::WrongPassword:
        return false;
    default:
        throw OpenSet::fromReader(error);
    }
}

// A password that does not match: too long to be any set's, or wrong.
CliError refusedPassword(const std::string& password)
{
    // Both cases share one exit status and differ only in the message, so a script need not tell
    // them apart.
    return CliError(ExitWrongPassword,
                    password.size() > format::MaxShortString ? format::PasswordTooLong : "wrong password");
}

std::string systemName(const reader::SetInfo& info)
{
    char buffer[64];
    return reader::systemName(info, buffer, sizeof buffer);
}

// What a reader on the set's own system will say of its stored name when
// that system cannot hold it (the set was packed elsewhere, or by an older
// Farrowdeck): empty when it can. A forged name is not this; checkName
// refuses it.
std::string nameNote(const reader::SetInfo& info)
{
    ReadError error;
    // Status::Io means that this system cannot give a file the stored name. Here that is only a
    // note, while checkStoredName in the commands turns the same verdict into an error.
    if (reader::checkName(info, &error) == Status::Io)
        return error.message;
    // Reached only when this system raised no such objection. Both rule sets are asked so that the
    // note appears just for a name that fails on Windows alone; a name that breaks the Posix rules
    // too gets no note here.
    if (info.stubKind == reader::StubKind::Windows && reader::nameIsSafe(info, reader::NameRules::Posix) &&
        !reader::nameIsSafe(info, reader::NameRules::Windows))
        return "the stored name \"" + printableName(info) +
               "\" cannot be used on Windows, where this set runs; there its program rebuilds the file only "
               "under another name (--name NEWNAME)";
    return {};
}

// `supplied`: the password given with the command (suppliedPassword), if
// any; without one it is asked on the terminal.
std::string passwordForExtract(OpenSet& set, const std::optional<std::string>& supplied)
{
    // An empty string stands for "no password needed". It cannot be mistaken for a supplied
    // password, since an empty one is refused below.
    if (!reader::needsPassword(set.info()))
        return {};
    const char* kind = set.info().encrypted ? "encrypted" : "scrambled";
    // A supplied password gets a single try and is never followed by a question on the terminal,
    // so a script with a wrong password fails instead of waiting for a key.
    if (supplied) {
        // Empty standard input arrives here as an empty password. Refusing it before it is tried
        // gives a message that points at the source rather than at a mistyped password.
        if (supplied->empty())
            throw CliError(ExitWrongPassword, std::string("the set is ") + kind + " and the password given is empty");
        if (!passwordIsRight(set, *supplied))
            throw refusedPassword(*supplied);
        return *supplied;
    }
    for (int attempt = 0; attempt < format::PasswordTries; ++attempt) {
        const auto typed = typedPassword("Password (typing is not shown): ");
        // No line at all ends the command at once instead of using up the remaining tries, and the
        // message names the ways to give a password without typing it.
        if (!typed)
            throw CliError(ExitWrongPassword,
                           std::string("the set is ") + kind + ": give its password with --password-stdin, "
                           "--password-file or FARROWDECK_PASSWORD");
        // The typed string is returned only after the reader accepted it, so whatever this
        // function returns for a set that needs a password has already matched.
        if (passwordIsRight(set, *typed))
            return *typed;
        std::cerr << (typed->size() > format::MaxShortString ? format::PasswordTooLong : "Wrong password") << ".\n";
    }
    throw CliError(ExitWrongPassword, "wrong password");
}

// Handed to extractSet as an untyped pointer and cast back in reportProgress, so both ends must
// name this same type. It borrows the progress object, which has to outlive the extraction.
struct ExtractProgress {
    TerminalProgress* progress;
};

bool reportProgress(void* context, std::int64_t done, std::int64_t total)
{
    auto* progress = static_cast<ExtractProgress*>(context)->progress;
    // Multiplying before dividing keeps the fraction: 150 of 400 gives 15000 / 400 = 37, where
    // dividing first would give 0. In 64 bits the product has room up to about 92 petabytes. A
    // total of zero counts as finished, which also avoids a division by zero.
    progress->percent(total <= 0 ? 100 : static_cast<std::int32_t>(done * 100 / total));
    // False asks the extraction to stop. An interrupt is therefore noticed at the next progress
    // report, not at the moment of the signal.
    return !interruptRequested();
}

// Whatever is not exactly "y", "Y" or "yes" keeps the existing file, and so do an empty line and
// an input that has ended.
bool confirmReplace(void*, const char* path)
{
    const auto answer = platform::readLine(std::string(path) + " already exists. Replace it? [y/N] ");
    return answer && (*answer == "y" || *answer == "Y" || *answer == "yes");
}

// A failure of extract --stdout: what went out before it is no good
// copy of the packed file, and a reader at the pipe's end must hear so.
// An encrypted set's chunks go out as each authenticates, so a later one
// that fails finds the earlier ones in the pipe already.
CliError stdoutFailure(const ReadError& error, const Printed& printed, bool started, bool encrypted)
{
    const std::string said = printed.has(error.message) ? std::string("the set is damaged") : error.message;
    // `started` is tested first because it decides what the reader of the pipe may believe: before
    // the first byte the output is merely empty, and both a failure and an interrupt can say so.
    if (!started)
        return CliError(static_cast<int>(error.status),
                        error.status == Status::Cancelled ? "interrupted; nothing was written to standard output"
                                                          : said + "; nothing was written to standard output");
    // Only here are the bytes already sent known to be a true beginning of the file, because each
    // chunk authenticated before it went out. The last case below can promise nothing about them.
    if (encrypted && error.status == Status::Damaged)
        return CliError(static_cast<int>(error.status),
                        said + "; the chunks before it authenticated and were already written to standard output, "
                               "which holds only the start of the packed file");
    return CliError(static_cast<int>(error.status),
                    (error.status == Status::Cancelled ? std::string("interrupted") : said) +
                        "; what was written to standard output is not the packed file");
}

}  // namespace

// The arguments come first, then the set's files, the checksum file, the stored name and the
// password, and only then is an output folder made. Each check throws, so a refused set has caused
// no writing. For an encrypted set the name moves behind the password, which is needed to read it.
int runExtract(const std::vector<std::string>& argv)
{
    const Arguments args(argv, {"--force", "--quiet", "--password-stdin", "--stdout", "--help"},
                         {"--output-dir", "--password-file", "--name"});
    if (args.has("--help")) {
        std::cout << ExtractHelp;
        return ExitOk;
    }
    const std::string& setPath = args.single("ARCHIVE.exe (see farrowdeck-cli extract --help)");
    const bool toStdout = args.has("--stdout");
    if (toStdout && args.has("--output-dir"))
        throw usageError("give either --stdout or --output-dir");
    // As gzip does: binary bytes would only garble the terminal.
    if (toStdout && !args.has("--force") && platform::isTerminal(platform::StandardStream::Output))
        throw CliError(ExitFailure, "binary output is not written to a terminal; redirect it, or use -f to force it");
    // Comes before the set is opened, so the note still appears when the set turns out to be
    // missing or unreadable and OpenSet throws.
    if (!args.has("--quiet"))
        noteInterruptedPacks(setPath);
    OpenSet set(setPath);
    const std::optional<std::string> name = args.value("--name");
    if (name && toStdout)
        throw usageError("give either --stdout or --name");
    // The native rules apply because the name is for a file on this system, whichever system the
    // set runs on. Testing it here spares the user a full read of the set before a refusal.
    if (name && !reader::nameIsSafe(name->data(), name->size(), reader::NameRules::Native))
        throw usageError("--name takes a name this system can give a file (no folder, no reserved name or "
                         "character), not " + *name);
    checkWholeSet(set);
    // Asked only for a set that needs a password, because suppliedPassword may consume standard
    // input and marks the process as holding secrets. For other sets a password option is simply
    // not used.
    const std::optional<std::string> supplied =
        reader::needsPassword(set.info()) ? suppliedPassword(passwordOptions(args)) : std::nullopt;
    // An encrypted set's checksum file names a damaged file before the
    // password is asked for; its name is known only after. A password
    // given with the command has its key derived while the files are read.
    if (set.info().encrypted && set.info().hasChecksums) {
        if (supplied)
            deriveKeyAhead(set, *supplied);
        // False, because the packed file's own line cannot be compared before the password is
        // known; at this point only the set's files are read.
        checkWholeContent(set, false);
    }
    const auto checkStoredName = [&] {
        // To standard output only a forged name matters.
        ReadError nameError;
        const Status named = reader::checkName(set.info(), &nameError);
        // Status::Io is let through for standard output because no file will bear the name: a name
        // too long for this system still streams well. A forged name is refused either way.
        if (named != Status::Ok && !(named == Status::Io && toStdout))
            throw OpenSet::fromReader(nameError);
    };
    // A classic set's name is told before the password is asked for.
    if (!name && !set.info().encrypted)
        checkStoredName();
    const std::string password = passwordForExtract(set, supplied);
    // The name of an encrypted set can be read only now that passwordForExtract has opened it; for
    // such a set this replaces the earlier call.
    if (!name && set.info().encrypted)
        checkStoredName();
    const std::string outputDir = args.value("--output-dir").value_or("");
    // Left empty when the set's own folder is used. A folder made here is given up again if an
    // error is thrown before keep() is reached, so a failed extraction leaves no empty folder
    // behind.
    std::optional<OutputFolder> madeFolder;
    if (!outputDir.empty())
        madeFolder.emplace(outputDir);

    installInterruptHandler();
    TerminalProgress progress(args.has("--quiet"));
    ExtractProgress context{&progress};
    reader::ExtractOptions options;
    // The options hold bare pointers into outputDir, name and password. These strings must stay
    // alive and unchanged until extractSet returns.
    options.outputDir = outputDir.empty() ? nullptr : outputDir.c_str();
    options.chosenName = name ? name->c_str() : nullptr;
    options.password = reinterpret_cast<const std::uint8_t*>(password.data());
    options.passwordLength = password.size();
    // With --stdout, -f only permits binary output on a terminal. It is not passed on as leave to
    // replace files.
    options.force = args.has("--force") && !toStdout;
    bool started = false;
    if (toStdout) {
        options.output = platform::standardOutputHandle();
        // The reader reports through this pointer whether output has begun, and stdoutFailure
        // needs that to say truthfully what reached the pipe.
        options.outputStarted = &started;
    }
    options.progress = reportProgress;
    options.progressContext = &context;
    if (!args.has("--quiet"))
        options.notice = printNotice;
    // A question needs someone to see it and someone to answer it. With either stream redirected
    // no callback is set, so a script is not held up by a prompt.
    if (platform::isTerminal(platform::StandardStream::Input) && platform::isTerminal(platform::StandardStream::Error))
        options.confirmReplace = confirmReplace;
    progress.operation((toStdout ? "Checking and writing " : "Writing ") + printableName(set.info()));
    char written[io::PathCapacity] = {};
    ReadError error;
    Printed printed;
    const Status status = reader::extractSet(set.get(), options, printProblem, &printed, written, &error);
    // The status line is cleared before a result or an error is printed, so the message does not
    // land behind the percent.
    progress.done();
    if (status != Status::Ok) {
        // Comes before the test for an interrupt, because stdoutFailure words that case itself:
        // "nothing was written" would be untrue once bytes have gone down the pipe.
        if (toStdout)
            throw stdoutFailure(error, printed, started, set.info().encrypted);
        if (status == Status::Cancelled)
            throw CliError(ExitInterrupted, "interrupted; nothing was written");
        throw failure(error, printed, "nothing was written");
    }
    // Must come after the status check: up to here the folder still counts as part of an
    // unfinished extraction.
    if (madeFolder)
        madeFolder->keep();
    // Without the checksum file a cut last part goes unseen: the size
    // written is then no figure of the packed file's.
    const bool lastUnchecked = reader::lastPartUnchecked(set.info());
    // Standard output carries the file's bytes in this mode, so both notes go to standard error
    // and no "Wrote" line is printed.
    if (toStdout) {
        if (!args.has("--quiet") && !set.info().hasChecksums)
            std::cerr << "farrowdeck-cli: note: " << contentNotChecked(set.info()) << "\n";
        if (!args.has("--quiet") && lastUnchecked)
            std::cerr << "farrowdeck-cli: note: " << lastPartNotChecked(set.info()) << "\n";
        return ExitOk;
    }
    if (!args.has("--quiet")) {
        if (lastUnchecked)
            std::cout << "Wrote " << written << "; " << lastPartNotChecked(set.info()) << "\n";
        else
            std::cout << "Wrote " << written << " (" << bytes(reader::rebuiltSize(set.info())) << ")\n";
        if (!set.info().hasChecksums)
            std::cerr << "farrowdeck-cli: note: " << contentNotChecked(set.info()) << "\n";
    }
    return ExitOk;
}

// Unlike extract and verify, info does not stop at a damaged set. The problems are collected,
// whatever is known is printed with them on standard output, and the exit status is settled at the
// end from the check and the stored name.
int runInfo(const std::vector<std::string>& argv)
{
    const Arguments args(argv, {"--password-stdin", "--help"}, {"--password-file"});
    if (args.has("--help")) {
        std::cout << InfoHelp;
        return ExitOk;
    }
    OpenSet set(args.single("ARCHIVE.exe (see farrowdeck-cli info --help)"));
    std::vector<std::string> problems;
    ReadError error;
    const Status status = reader::checkSet(
        set.get(),
        [](void* context, const char* problem) {
            // The text is copied into the vector, because it is printed only after the check is
            // over.
            static_cast<std::vector<std::string>*>(context)->push_back(problem);
        },
        &problems, &error);
    const reader::SetInfo& info = set.info();
    // An encrypted set tells its name and size to its password only.
    const auto password = suppliedPassword(passwordOptions(args));
    // The password is tried only on a complete set; on an incomplete one the details stay hidden.
    // For a scrambled set it is not tried at all, as neither name nor size depends on it here.
    if (info.encrypted && password && status == Status::Ok && !passwordIsRight(set, *password))
        throw refusedPassword(*password);
    // Read after passwordIsRight, which is what can unlock the set; taken any earlier, it would
    // hide the name even with the right password.
    const bool hidden = info.encrypted && !info.unlocked;
    if (!hidden)
        std::cout << "Name:      " << printableName(info) << "\n";
    std::cout << "Runs on:   " << systemName(info) << "\n";
    if (info.signatureLength > 0)
        std::cout << "Signed:    yes, after packing (the signature is not checked here)\n";
    // No size line at all for a locked set; the "Encrypted" line further down says why the name
    // and size are absent.
    if (hidden)
        ;
    else if (status == Status::Ok && reader::lastPartUnchecked(info))
        std::cout << "Size:      unknown: " << lastPartNotChecked(info) << "\n";
    else if (status == Status::Ok)
        std::cout << "Size:      " << sizeText(reader::rebuiltSize(info)) << "\n";
    else
        std::cout << "Size:      unknown: the set is incomplete\n";
    std::cout << "Files:     " << info.fileCount
              << (info.cryptOnly ? " (crypt only, not split)" : info.fileCount == 1 ? " (not split)" : "")
              << "\n";
    if (info.encrypted)
        std::cout << "Encrypted: yes (ChaCha20-Poly1305, the key from the password by scrypt)"
                  << (hidden ? "; the name and size need the password" : "") << "\n";
    else
        std::cout << "Scrambled: " << (info.scrambled ? "yes, with a password" : "no") << "\n";
    if (info.hasChecksums)
        std::cout << "Checksums: " << checksumFileName(info) << "\n";
    else if (status == Status::Ok)
        std::cout << "Checksums: none\n";
    // A forged name is the set's problem too, as the stub's --info has it.
    ReadError nameError;
    // Only Status::Damaged marks a forged name. A name that is merely unusable on this system
    // comes back as Status::Io and is shown as a note further down.
    const bool forged = !hidden && reader::checkName(info, &nameError) == Status::Damaged;
    if (forged)
        problems.emplace_back(nameError.message);
    for (const std::string& problem : problems)
        std::cout << "Problem:   " << problem << "\n";
    // Which signature it is takes a reading of file 0: one added after
    // packing, or the packer's.
    bool matches = false;
    // The order of the conditions matters: file 0 is read only when there is a signature and a
    // checksum file, and signedAfterPacking is looked at only after that reading. The call may
    // overwrite `error`, but only when the status is Ok, and then nothing below reads it.
    if (status == Status::Ok && info.signatureLength > 0 && info.hasChecksums &&
        reader::checkFirstFile(set.get(), &matches, &error) == Status::Ok && info.signedAfterPacking)
        std::cout << "Note:      " << signedNote(info) << "\n";
    if (const std::string note = hidden ? std::string() : nameNote(info); !note.empty())
        std::cout << "Note:      " << note << "\n";
    // When no problem was listed, the reader's own error is the only explanation there is, so it
    // is thrown. Otherwise the list has already told the reason and the exit status is enough.
    if (status != Status::Ok && problems.empty())
        throw OpenSet::fromReader(error);
    // The files themselves passed, so without this case a set with a forged name would end with
    // ExitOk although the problem was printed.
    if (status == Status::Ok && forged)
        return ExitDamagedSet;
    return status == Status::Ok ? ExitOk : static_cast<int>(status);
}

// Follows runExtract up to the point of writing, but never asks for a password. Without one, a set
// that needs it can still pass, and the report says what was not checked.
int runVerify(const std::vector<std::string>& argv)
{
    const Arguments args(argv, {"--password-stdin", "--quiet", "--help"}, {"--password-file", "--name"});
    if (args.has("--help")) {
        std::cout << VerifyHelp;
        return ExitOk;
    }
    const std::string& setPath = args.single("ARCHIVE.exe (see farrowdeck-cli verify --help)");
    if (!args.has("--quiet"))
        noteInterruptedPacks(setPath);
    const std::optional<std::string> name = args.value("--name");
    if (name && !reader::nameIsSafe(name->data(), name->size(), reader::NameRules::Native))
        throw usageError("--name takes a name this system can give a file (no folder, no reserved name or "
                         "character), not " + *name);
    OpenSet set(setPath);
    checkWholeSet(set);
    const bool encrypted = set.info().encrypted;
    // An encrypted set's checksum file names a damaged file before its
    // password is tried.
    const auto password = suppliedPassword(passwordOptions(args));
    // This pass compares the set's files only, so a damaged file is named before it can show up as
    // a password that fails.
    if (encrypted && set.info().hasChecksums) {
        if (password)
            deriveKeyAhead(set, *password);
        checkWholeContent(set, false);
    }
    // Whatever extract refuses before it writes, verify refuses alike and
    // in the same order: a forged name, a name this system cannot give a
    // file (without --name), a wrong password. A name that only the set's
    // own system cannot hold (a set for Windows read here) is a note below.
    // An encrypted set's name is known once the password opened it.
    const auto checkStoredName = [&] {
        ReadError nameError;
        if (!name && reader::checkName(set.info(), &nameError) != Status::Ok)
            throw OpenSet::fromReader(nameError);
    };
    if (!encrypted)
        checkStoredName();
    // A password given for a set that needs none is ignored rather than refused.
    if (password && reader::needsPassword(set.info()) && !passwordIsRight(set, *password))
        throw refusedPassword(*password);
    // Without a password the name of an encrypted set stays unknown, so it is not checked and the
    // report below leaves it out.
    if (encrypted && password)
        checkStoredName();
    // A wrong password has already thrown, so a password that is present here is known to match
    // wherever one is needed.
    const bool packedChecked = !reader::needsPassword(set.info()) || password.has_value();
    // Every chunk of an encrypted set authenticates itself, checksum file
    // or not.
    if (set.info().hasChecksums || (encrypted && packedChecked))
        checkWholeContent(set, packedChecked);
    if (!args.has("--quiet")) {
        // Three openings by what is known: no name or size for a locked set, the name alone when
        // the last part's length could not be confirmed, and otherwise both.
        if (encrypted && !password)
            std::cout << "OK: an encrypted set";
        else if (reader::lastPartUnchecked(set.info()))
            std::cout << "OK: " << printableName(set.info());
        else
            std::cout << "OK: " << printableName(set.info()) << ", " << bytes(reader::rebuiltSize(set.info()));
        std::cout << " in " << set.info().fileCount << (set.info().fileCount == 1 ? " file" : " files")
                  << ", runs on " << systemName(set.info());
        if (reader::needsPassword(set.info()))
            std::cout << (password ? ", password correct" : ", password not checked");
        if (reader::lastPartUnchecked(set.info()))
            std::cout << "; " << lastPartNotChecked(set.info());
        std::cout << "\n";
        const std::string checksums = checksumFileName(set.info());
        // An encrypted set can pass two separate checks, its files against the checksum file and
        // its chunks against their tags, so the sentence is put together from two independent
        // halves.
        if (encrypted)
            std::cout << (set.info().hasChecksums ? "Every file matches " + checksums + "; " : std::string())
                      << (password ? "every encrypted chunk authenticates\n"
                                   : "the encrypted chunks need the password and were not checked\n");
        else if (!set.info().hasChecksums)
            std::cout << contentNotChecked(set.info()) << "\n";
        else if (packedChecked)
            std::cout << "Content matches " << checksums << ", the packed file's line included\n";
        else
            std::cout << "Content matches " << checksums
                      << "; the packed file's line needs the password and was not checked\n";
        if (const std::string note = signedNote(set.info()); !note.empty())
            std::cout << "Note: " << note << "\n";
        // The name of a locked set cannot be read, so no remark about it is attempted.
        if (const std::string note = encrypted && !password ? std::string() : nameNote(set.info()); !note.empty())
            std::cout << "Note: " << note << "\n";
    }
    return ExitOk;
}

}  // namespace farrowdeck::cli
