// The lines an info run shows, worded once for every reader: the stubs'
// brief ones and the command line's full ones. Built into the stubs as
// well (only the brief lines are linked there): C headers only.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "read/ReadSequence.h"

namespace farrowdeck::reader {
namespace {

// The longest value a line holds is an escaped name.
constexpr size_t LineCapacity = 4 * (2 * format::MaxShortString + 1) + MessageCapacity;

// The attribute needs this separate declaration, as GCC takes none after the declarator of a
// definition. It has the compiler check the arguments from the fourth on against the format, which
// is the third.
void show(const ReadFace& face, InfoFact fact, const char* format, ...) __attribute__((format(printf, 3, 4)));
void show(const ReadFace& face, InfoFact fact, const char* format, ...)
{
    // A face without the callback gets no lines, and nothing is formatted for it.
    if (!face.infoLine)
        return;
    char line[LineCapacity];
    va_list args;
    va_start(args, format);
    // Text longer than the buffer is cut and still terminated. The buffer lives on this stack, so
    // a face that keeps the line must copy it during the callback.
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    face.infoLine(face.context, fact, line);
}

void showName(const ReadFace& face, const SetInfo& info)
{
    char shown[4 * sizeof info.name + 1];
    show(face, InfoFact::Name, "Name:      %s", printableName(info, shown, sizeof shown));
}

// `checked` says whether the absence of a checksum file may be stated. When it is false and no
// file is known, no line is shown at all.
void showChecksums(const ReadFace& face, const SetInfo& info, bool checked)
{
    char shown[4 * io::PathCapacity + 1];
    if (info.hasChecksums)
        show(face, InfoFact::Checksums, "Checksums: %s", printableFileName(info.checksumPath, shown, sizeof shown));
    else if (checked)
        show(face, InfoFact::Checksums, "Checksums: none");
}

// Which signature file 0 carries takes a reading of it: one added after
// packing is told, the packer's own is not.
void showSignedNote(SetReader* reader, Status checked, const ReadFace& face)
{
    // A reference, not a copy: signedAfterPacking is read through it last, after checkFirstFile
    // has read file 0. The local error is dropped, so a failed reading only means no note and
    // leaves the outcome alone.
    const SetInfo& info = reader->info;
    bool matches = false;
    ReadError error;
    char note[MessageCapacity];
    if (checked == Status::Ok && info.signatureLength > 0 && info.hasChecksums &&
        checkFirstFile(reader, &matches, &error) == Status::Ok && info.signedAfterPacking)
        show(face, InfoFact::Note, "Note:      %s", signedAfterPackingNote(info, note, sizeof note));
}

void showLastPartSize(const ReadFace& face, const SetInfo& info)
{
    char note[MessageCapacity];
    show(face, InfoFact::Size, "Size:      unknown: %s", lastPartNotChecked(info, note, sizeof note));
}

// "1,234,567 bytes (1.2 MB)": the face's rounded figure from a kilobyte on.
void showFullSize(const ReadFace& face, int64_t size)
{
    char count[48];
    // Starts empty, so that a face without roundedSize, or one that writes nothing, gets the plain
    // count. A size of 1023 never asks the face, 1024 does.
    char rounded[64] = {};
    formatBytes(size, count, sizeof count);
    if (size >= 1024 && face.roundedSize)
        face.roundedSize(face.context, size, rounded, sizeof rounded);
    if (rounded[0] != '\0')
        show(face, InfoFact::Size, "Size:      %s (%s)", count, rounded);
    else
        show(face, InfoFact::Size, "Size:      %s", count);
}

}  // namespace

// Writes the reason why the stored name cannot be used, here or on the Windows system the set runs
// on, or an empty string when there is none. Returning `out` lets the caller test the first
// character in the same expression.
char* storedNameNote(const SetInfo& info, char* out, size_t capacity)
{
    ReadError error;
    char shown[4 * sizeof info.name + 1];
    if (checkName(info, &error) == Status::Io)
        snprintf(out, capacity, "%s", error.message);
    else if (info.stubKind == StubKind::Windows && nameIsSafe(info, NameRules::Posix) &&
             !nameIsSafe(info, NameRules::Windows))
        snprintf(out, capacity,
                 "the stored name \"%s\" cannot be used on Windows, where this set runs; there its program "
                 "rebuilds the file only under another name (--name NEWNAME)",
                 printableName(info, shown, sizeof shown));
    else if (capacity > 0)
        out[0] = '\0';
    return out;
}

// Writes to `outcome` only when the stored name turns out damaged, so the caller must have filled
// it before.
void composeBriefInfo(SetReader* reader, Status checked, const ReadFace& face, ReadOutcome* outcome)
{
    const SetInfo& info = reader->info;
    char count[32];
    // An encrypted set's name and size are for its password only.
    if (!info.encrypted)
        showName(face, info);
    // An unchecked last part is asked about before info.checked, so where both hold the reason is
    // shown and not a size.
    if (info.encrypted)
        ;
    else if (lastPartUnchecked(info))
        showLastPartSize(face, info);
    else if (info.checked)
        show(face, InfoFact::Size, "Size:      %s", formatBytes(info.payloadSize, count, sizeof count));
    else
        show(face, InfoFact::Size, "Size:      unknown (the set is incomplete)");
    show(face, InfoFact::Files, "Files:     %s", formatCount(info.fileCount, count, sizeof count));
    if (info.encrypted)
        show(face, InfoFact::Protection, "Encrypted: yes (the name and size need the password)");
    else
        show(face, InfoFact::Protection, "Scrambled: %s", info.scrambled ? "yes" : "no");
    showChecksums(face, info, info.checked);
    showSignedNote(reader, checked, face);
    // Unlike the full lines, this stops for an encrypted set even when it is unlocked. A failed
    // check keeps the outcome it already has.
    if (checked != Status::Ok || info.encrypted)
        return;
    // After the lines: a forged name is the set's problem, one this system
    // cannot hold a word for the recipient.
    ReadError error;
    const Status named = checkName(info, &error);
    if (named != Status::Ok && face.problem)
        face.problem(face.context, error.message);
    // Status::Io was passed on as a message above and changes nothing here; Damaged turns the
    // run's outcome into a failure at the name step, even if the face has no problem callback.
    if (named == Status::Damaged) {
        outcome->status = named;
        outcome->step = ReadStep::Name;
        outcome->error = error;
    }
}

void composeFullInfo(SetReader* reader, Status checked, const ReadFace& face, ReadOutcome* outcome)
{
    const SetInfo& info = reader->info;
    // An encrypted set that was unlocked is not hidden: its name and size are shown, and its name
    // is checked like that of any other set.
    const bool hidden = info.encrypted && !info.unlocked;
    const bool whole = checked == Status::Ok;
    // Shared by the system name and the later notes; this works because show() formats each text
    // before the next one overwrites it.
    char text[MessageCapacity];
    if (!hidden)
        showName(face, info);
    show(face, InfoFact::System, "Runs on:   %s", systemName(info, text, sizeof text));
    if (info.signatureLength > 0)
        show(face, InfoFact::Signed, "Signed:    yes, after packing (the signature is not checked here)");
    // Both sizes need a whole set here, so a set that failed its check shows "incomplete" even if
    // its last part is also unchecked.
    if (hidden)
        ;
    else if (whole && lastPartUnchecked(info))
        showLastPartSize(face, info);
    else if (whole)
        showFullSize(face, rebuiltSize(info));
    else
        show(face, InfoFact::Size, "Size:      unknown: the set is incomplete");
    // cryptOnly wins over the count: one file with it set reads "1 (crypt only, not split)", one
    // without it "1 (not split)", and three without it just "3". The cast fits %lld whatever
    // integer type the count has.
    show(face, InfoFact::Files, "Files:     %lld%s", static_cast<long long>(info.fileCount),
         info.cryptOnly ? " (crypt only, not split)" : info.fileCount == 1 ? " (not split)" : "");
    if (info.encrypted)
        show(face, InfoFact::Protection, "Encrypted: yes (ChaCha20-Poly1305, the key from the password by scrypt)%s",
             hidden ? "; the name and size need the password" : "");
    else
        show(face, InfoFact::Protection, "Scrambled: %s", info.scrambled ? "yes, with a password" : "no");
    showChecksums(face, info, whole);
    // A forged name is one of the set's problems, listed with them.
    ReadError error;
    // Only Damaged counts as forged. Status::Io, a name this system cannot hold, comes out as a
    // note through storedNameNote below.
    const bool forged = !hidden && checkName(info, &error) == Status::Damaged;
    if (forged && face.problem)
        face.problem(face.context, error.message);
    // The null text marks where the problems belong among the lines, so a face must expect it for
    // this fact. It is called directly because show() always passes a string.
    if (face.infoLine)
        face.infoLine(face.context, InfoFact::Problems, nullptr);
    showSignedNote(reader, checked, face);
    if (!hidden && storedNameNote(info, text, sizeof text)[0] != '\0')
        show(face, InfoFact::Note, "Note:      %s", text);
    // If the set's own check failed, the outcome stays as the caller set it, and the forged name
    // is only listed as a problem.
    if (whole && forged) {
        outcome->status = Status::Damaged;
        outcome->step = ReadStep::Name;
        outcome->error = error;
    }
}

}  // namespace farrowdeck::reader
