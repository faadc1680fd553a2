#pragma once
// The one order in which every reader goes through a set: the stubs, the
// command line and any window. A reader is a face: it opens the set, hands
// in a ReadFace of callbacks (how to take and ask for a password, confirm
// a replace, show progress, problems and notices, show the info lines and
// the final report) and words what the sequence found. The steps, and
// which comes before which, live here only:
//
//     check the set's files
//     take the password given with the run; for an encrypted set with a
//       checksum file start deriving its key at once
//     an encrypted set with a checksum file: check its files' content
//     a classic set: judge the stored name
//     settle the password: the one given, else the face's tries
//     an encrypted set: judge the name its password opened
//     verify: check the content; extract: prepare, then rebuild
//
// Built into the static stubs like the rest of the reader: C headers only,
// no exceptions, no C++ library, no `new`. Callbacks must not throw.

#include <stddef.h>
#include <stdint.h>

#include "read/SetReader.h"

namespace farrowdeck::reader {

// What a password callback returns instead of a length.
inline constexpr long NoPassword = -1;         // none: not given, no terminal, the input ended
inline constexpr long PasswordCancelled = -2;  // the person stopped the run while asked
inline constexpr long PasswordStopped = -3;    // the face could not take it and said why

// Where a sequence stopped; the face words its failure by it.
enum class ReadStep {
    Done,           // every step passed
    CheckSet,       // checkSet: a part missing, mis-sized or unreadable
    GivenPassword,  // the face could not take the password given (PasswordStopped)
    Content,        // checkContent: a damaged file, or one that could not be read
    Name,           // checkName refused the stored name
    EmptyPassword,  // the password given is empty, and the request refuses that
    Password,       // checkPassword refused the password given or the last one typed
    Asked,          // asking: none was typed (NoPassword) or the run was cancelled
    Writing,        // the face's preparations for writing stopped the run
    Extract,        // extractSet failed
};

struct ReadOutcome;

// The lines of an info run, in the order they come; the face shows each
// (`line` holds it whole, label and all) or picks the facts it wants.
enum class InfoFact {
    Name,       // the stored name; not of an encrypted set still locked
    System,     // the system the set's program runs on
    Signed,     // file 0 carries a signature
    Size,       // the rebuilt file's size, or why it is unknown
    Files,      // how many files the set has
    Protection, // scrambled, encrypted or neither
    Checksums,  // the checksum file, or none
    Problems,   // `line` is null: the problems the face was told belong here (InfoProblemFormat)
    Note,       // a remark: signed after packing, a name the set's own system cannot hold
};

// How the face shows a problem at InfoFact::Problems.
inline constexpr char InfoProblemFormat[] = "Problem:   %s";

// The word every face's progress starts with while it rebuilds a file, in
// one form: "Extracting NAME: 45%".
inline constexpr char RebuildingWord[] = "Extracting";

struct ReadFace {
    void* context = nullptr;
    // The password given with the run (standard input, a file, the
    // environment): at most `capacity` bytes into `out`, returning its
    // length, `capacity` + 1 for a longer one, NoPassword when none was
    // given or PasswordStopped. Null: none is ever given.
    long (*givenPassword)(void* context, uint8_t* out, size_t capacity) = nullptr;
    // Asked when none was given, for try `attempt` of format::PasswordTries;
    // `lastFailure` is what the previous try was told, null on the first.
    // Returns as givenPassword does, or PasswordCancelled. Null: nothing is
    // asked and the password stays unknown (a check).
    long (*askPassword)(void* context, int attempt, const char* lastFailure, uint8_t* out,
                        size_t capacity) = nullptr;
    // The output exists and the request does not force it; null: it is not
    // replaced.
    ConfirmReplaceFn confirmReplace = nullptr;
    // After each block written; false cancels. Null: never cancelled.
    ProgressFn progress = nullptr;
    // One line per problem found, as it is found. May be null.
    ProblemSink problem = nullptr;
    // What deserves a word but stops nothing. May be null.
    ProblemSink notice = nullptr;
    // Once every check passed, before anything is written: the face makes
    // its output folder, sets up its progress ... false stops the run
    // (ReadStep::Writing). May be null.
    bool (*beforeWriting)(void* context, const SetInfo& info) = nullptr;
    // An info run's lines (see InfoFact).
    void (*infoLine)(void* context, InfoFact fact, const char* line) = nullptr;
    // Of a size of a kilobyte and more, the rounded figure the face shows
    // beside the count ("1.2 MB"), into `out`; null: only the count.
    void (*roundedSize)(void* context, int64_t bytes, char* out, size_t capacity) = nullptr;
    // Once, at the end of every sequence, with what it found.
    void (*report)(void* context, const ReadOutcome& outcome) = nullptr;
};

// What a face asks of the sequence besides its callbacks.
struct ReadRequest {
    // The stubs name the packs of this set that were interrupted in their
    // commit (noteInterruptedPacks); the command line settles them itself.
    bool noteInterruptedPacks = false;
    // Take the password given even of a set that needs none, so that a
    // source that cannot be read fails the run alike.
    bool takePasswordAlways = false;
    // An empty password given is refused before it is tried.
    bool refuseEmptyPassword = false;
    // The rebuilt file's name instead of the stored one, which is then not
    // judged (see ExtractOptions::chosenName).
    const char* chosenName = nullptr;
    // As ExtractOptions has them; with `output` a stored name that only
    // this system cannot hold does not matter.
    const char* outputDir = nullptr;
    bool force = false;
    io::File output = io::NoFile;
    const char* outputName = "standard output";
};

struct ReadOutcome;
void initOutcome(ReadOutcome* outcome);

struct ReadOutcome {
    // Written out, as SetReader's is, so that the compiler sets the fields
    // in place instead of copying an initialised image of the whole outcome.
    ReadOutcome() { initOutcome(this); }

    Status status;
    ReadStep step;
    ReadError error;  // of the failed step
    // Given with the run, or typed (and then how many tries it took).
    bool passwordGiven;
    int passwordTries;
    // The length of the password tried (`capacity` + 1 for a longer one).
    size_t passwordLength;
    // The password is right, or none is needed.
    bool passwordKnown;
    // With ReadRequest::output: writing began, so a failure may have left
    // bytes there.
    bool outputStarted;
    char written[io::PathCapacity];  // the path extractSet wrote
};

// Rebuilds the set's file (`reader` open, nothing checked yet). Returns
// outcome->status; face.report has been called.
Status runExtractSequence(SetReader* reader, const ReadRequest& request, const ReadFace& face,
                          ReadOutcome* outcome);
// Refuses whatever extraction would refuse before it writes, in the same
// order, then checks the content as far as the password allows. The
// password is never asked for.
Status runVerifySequence(SetReader* reader, const ReadRequest& request, const ReadFace& face,
                         ReadOutcome* outcome);

// An info run: composes the lines (face.infoLine) in one of two ways.
// Brief is the stubs' (what a recipient needs); Full the command line's
// (the system, the signature, the cipher, a rounded size, problems and
// notes on the name). Both live here so that each fact is worded once.
using InfoComposer = void (*)(SetReader* reader, Status checked, const ReadFace& face, ReadOutcome* outcome);
void composeBriefInfo(SetReader* reader, Status checked, const ReadFace& face, ReadOutcome* outcome);
void composeFullInfo(SetReader* reader, Status checked, const ReadFace& face, ReadOutcome* outcome);
// Checks the set (the problems go to face.problem), takes the password
// given (an encrypted set's opens its name and size; a wrong one is
// ReadStep::Password) and composes the lines. The outcome's status: that
// of the check, else Damaged (ReadStep::Name) for a stored name no system
// may take. A name only this system cannot hold is a problem line of the
// Brief info, a note of the Full one.
Status runInfoSequence(SetReader* reader, InfoComposer compose, const ReadFace& face, ReadOutcome* outcome);

// What a reader on the set's own system will say of its stored name when
// that system cannot hold it: the message of checkName here, or of a set
// for Windows read elsewhere. Empty when it can, or when checkName refuses
// the name as forged. Returns `out`.
char* storedNameNote(const SetInfo& info, char* out, size_t capacity);

}  // namespace farrowdeck::reader
