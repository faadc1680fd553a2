// The reading sequence that every reader runs (see ReadSequence.h). Built
// into the stubs as well: nothing here may throw, use the C++ library or
// `new`.
#include "read/ReadSequence.h"

#include <stdio.h>

#include "support/Wipe.h"

namespace farrowdeck::reader {
namespace {

// The password of one run, wiped however the run ends.
struct HeldPassword {
    uint8_t bytes[format::MaxShortString + 1] = {};
    size_t length = 0;  // MaxShortString + 1 marks one too long for any set
    bool given = false;

    ~HeldPassword() { wipeSecret(bytes, sizeof bytes); }

    // Takes a callback's answer: a length, or a negative verdict.
    bool take(long answer)
    {
        if (answer < 0)
            return false;
        const size_t most = format::MaxShortString + 1;
        length = static_cast<size_t>(answer) > most ? most : static_cast<size_t>(answer);
        given = true;
        return true;
    }
};

struct Run {
    SetReader* reader;
    const ReadRequest& request;
    const ReadFace& face;
    ReadOutcome* outcome;
    HeldPassword password;

    const SetInfo& info() const { return reader->info; }

    // Records a failed step from the reader's error; returns false to end
    // the run.
    bool fail(ReadStep step, const ReadError& error)
    {
        outcome->step = step;
        outcome->status = error.status;
        outcome->error = error;
        return false;
    }
    bool fail(ReadStep step, Status status, const char* message)
    {
        ReadError error;
        error.status = status;
        snprintf(error.message, sizeof error.message, "%s", message);
        return fail(step, error);
    }
};

bool checkFiles(Run& run)
{
    if (run.request.noteInterruptedPacks)
        noteInterruptedPacks(run.info(), run.face.notice, run.face.context);
    ReadError error;
    if (checkSet(run.reader, run.face.problem, run.face.context, &error) != Status::Ok)
        return run.fail(ReadStep::CheckSet, error);
    return true;
}

bool takeGivenPassword(Run& run)
{
    if (!run.face.givenPassword || (!needsPassword(run.info()) && !run.request.takePasswordAlways))
        return true;
    const long answer =
        run.face.givenPassword(run.face.context, run.password.bytes, format::MaxShortString);
    if (answer == PasswordStopped)
        return run.fail(ReadStep::GivenPassword, Status::Usage, "");
    if (run.password.take(answer)) {
        run.outcome->passwordGiven = true;
        run.outcome->passwordLength = run.password.length;
    }
    return true;
}

// An encrypted set's checksum file names a damaged file before the
// password is tried; a password given has its key derived meanwhile.
bool checkSealedContentFirst(Run& run)
{
    if (!run.info().encrypted || !run.info().hasChecksums)
        return true;
    if (run.password.given && needsPassword(run.info()))
        deriveKeyAhead(run.reader, run.password.bytes, run.password.length);
    ReadError error;
    if (checkContent(run.reader, false, nullptr, nullptr, run.face.problem, run.face.context, &error) != Status::Ok)
        return run.fail(ReadStep::Content, error);
    return true;
}

// A forged name is refused; one only this system cannot hold too, unless
// the file goes to an open output and no name is made.
bool judgeStoredName(Run& run)
{
    if (run.request.chosenName)
        return true;
    ReadError error;
    const Status status = checkName(run.info(), &error);
    if (status == Status::Ok || (status == Status::Io && run.request.output != io::NoFile))
        return true;
    return run.fail(ReadStep::Name, error);
}

bool tryPassword(Run& run, ReadStep step)
{
    ReadError error;
    if (checkPassword(run.reader, run.password.bytes, run.password.length, &error) != Status::Ok)
        return run.fail(step, error);
    run.outcome->passwordKnown = true;
    return true;
}

// The face's tries at asking; each failure is told to the next try.
bool askPassword(Run& run)
{
    ReadError error;
    for (int attempt = 1; attempt <= format::PasswordTries; ++attempt) {
        const long answer = run.face.askPassword(run.face.context, attempt, attempt > 1 ? error.message : nullptr,
                                                 run.password.bytes, format::MaxShortString);
        if (answer == PasswordCancelled)
            return run.fail(ReadStep::Asked, Status::Cancelled, "");
        if (!run.password.take(answer))
            return run.fail(ReadStep::Asked, Status::WrongPassword, "A password is needed");
        run.outcome->passwordTries = attempt;
        run.outcome->passwordLength = run.password.length;
        const Status status = checkPassword(run.reader, run.password.bytes, run.password.length, &error);
        if (status == Status::Ok) {
            run.outcome->passwordKnown = true;
            return true;
        }
        if (status != Status::WrongPassword || attempt == format::PasswordTries)
            return run.fail(ReadStep::Password, error);
        // Not kept while the face waits, perhaps long, for the next try.
        wipeSecret(run.password.bytes, sizeof run.password.bytes);
    }
    return false;
}

// Everything extraction refuses before it writes, in its order; verify
// goes the same way.
bool settleBeforeWriting(Run& run)
{
    if (!checkFiles(run) || !takeGivenPassword(run) || !checkSealedContentFirst(run))
        return false;
    if (!run.info().encrypted && !judgeStoredName(run))
        return false;
    if (!needsPassword(run.info())) {
        run.outcome->passwordKnown = true;
    } else if (run.password.given) {
        if (run.request.refuseEmptyPassword && run.password.length == 0)
            return run.fail(ReadStep::EmptyPassword, Status::WrongPassword, "The password given is empty");
        if (!tryPassword(run, ReadStep::Password))
            return false;
    } else if (run.face.askPassword && !askPassword(run)) {
        return false;
    }
    // An encrypted set's name is known once its password opened it.
    if (run.info().encrypted && run.outcome->passwordKnown && !judgeStoredName(run))
        return false;
    return true;
}

bool rebuild(Run& run)
{
    const ReadRequest& request = run.request;
    if (run.face.beforeWriting && !run.face.beforeWriting(run.face.context, run.info()))
        return run.fail(ReadStep::Writing, Status::Usage, "");
    ExtractOptions options;
    options.outputDir = request.outputDir;
    options.chosenName = request.chosenName;
    options.password = run.password.bytes;
    options.passwordLength = run.password.length;
    options.force = request.force;
    options.progress = run.face.progress;
    options.progressContext = run.face.context;
    options.confirmReplace = run.face.confirmReplace;
    options.confirmContext = run.face.context;
    options.notice = run.face.notice;
    options.noticeContext = run.face.context;
    options.output = request.output;
    options.outputName = request.outputName;
    options.outputStarted = &run.outcome->outputStarted;
    ReadError error;
    if (extractSet(run.reader, options, run.face.problem, run.face.context, run.outcome->written, &error) !=
        Status::Ok)
        return run.fail(ReadStep::Extract, error);
    return true;
}

// A check of the content as far as the password allows: the packed file's
// own line needs its bytes, an encrypted set's chunks their key, and every
// chunk authenticates itself, checksum file or not.
bool checkWholeContent(Run& run)
{
    const bool known = run.outcome->passwordKnown;
    if (!run.info().hasChecksums && !(run.info().encrypted && known))
        return true;
    ReadError error;
    if (checkContent(run.reader, known, nullptr, nullptr, run.face.problem, run.face.context, &error) != Status::Ok)
        return run.fail(ReadStep::Content, error);
    return true;
}

Status finish(const ReadFace& face, ReadOutcome* outcome)
{
    if (face.report)
        face.report(face.context, *outcome);
    return outcome->status;
}

}  // namespace

void initOutcome(ReadOutcome* outcome)
{
    outcome->status = Status::Ok;
    outcome->step = ReadStep::Done;
    outcome->error.status = Status::Ok;
    outcome->error.message[0] = '\0';
    outcome->passwordGiven = false;
    outcome->passwordTries = 0;
    outcome->passwordLength = 0;
    outcome->passwordKnown = false;
    outcome->outputStarted = false;
    outcome->written[0] = '\0';
}

Status runExtractSequence(SetReader* reader, const ReadRequest& request, const ReadFace& face,
                          ReadOutcome* outcome)
{
    Run run{reader, request, face, outcome, {}};
    if (settleBeforeWriting(run))
        rebuild(run);
    return finish(face, outcome);
}

Status runVerifySequence(SetReader* reader, const ReadRequest& request, const ReadFace& face,
                         ReadOutcome* outcome)
{
    Run run{reader, request, face, outcome, {}};
    if (settleBeforeWriting(run))
        checkWholeContent(run);
    return finish(face, outcome);
}

Status runInfoSequence(SetReader* reader, InfoComposer compose, const ReadFace& face, ReadOutcome* outcome)
{
    ReadRequest request;
    request.takePasswordAlways = true;
    Run run{reader, request, face, outcome, {}};
    ReadError error;
    const Status checked = checkSet(reader, face.problem, face.context, &error);
    if (checked != Status::Ok)
        run.fail(ReadStep::CheckSet, error);
    // An encrypted set tells its name and size to its password only.
    if (takeGivenPassword(run) && checked == Status::Ok && reader->info.encrypted && run.password.given)
        tryPassword(run, ReadStep::Password);
    if (outcome->step == ReadStep::Done || outcome->step == ReadStep::CheckSet)
        compose(reader, checked, face, outcome);
    return finish(face, outcome);
}

}  // namespace farrowdeck::reader
