#pragma once
// Reads a set back: finds where the self-extractor ends in file 0,
// parses the header, checks the set's files, checks a password and rebuilds
// the source file. Shared by the stub (static, musl, no libstdc++) and the
// command line, so it uses C headers only, allocates with malloc, and reports
// through return values instead of exceptions. It reaches files only
// through platform/SetIo.h, whose POSIX and Win32 sides let the Linux and the
// Windows stub share every rule here.
//
// Everything read from a set is untrusted: lengths are checked against the
// files, and a stored name that could lead outside the output folder is
// refused before anything is written.
//
// Typical use (each call returns a Status; ReadError holds the message):
//     SetReader reader;                                   // nothing open yet
//     ReadError error;
//     openSet(&reader, path, &error);                     // file 0: S, header, info
//     checkSet(&reader, sink, context, &error);           // parts and sizes
//     passwordMatches(&reader, bytes, length);
//     extractSet(&reader, options, sink, context, written, &error);
//     closeSet(&reader);
// A SetReader is large (a few pages of paths); keep it static or on a
// thread's main stack rather than in small frames.

#include <stddef.h>
#include <stdint.h>

#include "format/Conventions.h"
#include "format/Header.h"
#include "format/Sealed.h"
#include "platform/SetIo.h"

namespace farrowdeck::reader {

// The kinds of failure. The values are the exit codes of the stub and the
// command line, so both programs document the same numbers.
enum class Status : int {
    Ok = format::ExitOk,
    Usage = format::ExitUsage,  // a bad command line (the reader: an output name that is no file name)
    WrongPassword = format::ExitWrongPassword,
    Damaged = format::ExitDamaged,
    Io = format::ExitIo,
    OutputExists = format::ExitOutputExists,
    Cancelled = format::ExitInterrupted,  // the progress callback asked to stop
};

// Large enough for a path and a sentence about it.
inline constexpr size_t MessageCapacity = io::PathCapacity + 256;

struct ReadError {
    Status status = Status::Ok;
    char message[MessageCapacity] = {};  // the user-visible text, without a trailing period
};

// Which kind of self-extractor heads a file 0.
enum class StubKind { Unknown, Linux, Windows };

// What the program at the head of a file 0 tells (see findStub).
struct StubExtent {
    StubKind kind = StubKind::Unknown;
    uint16_t machine = 0;     // ELF's e_machine, or the PE file header's Machine
    int64_t stubLength = 0;   // S
    // Where the set's data ends: the file's length, or less when a
    // signature was appended to it after packing.
    int64_t packedLength = 0;
    // Of a PE program: where its CheckSum field and its certificate
    // table's data-directory entry lie, the header fields that signing
    // changes; 0 when it has none.
    int64_t checksumAt = 0;
    int64_t certificateEntryAt = 0;
};

// What file 0 tells about the set; filled by openSet, completed by checkSet.
struct SetInfo {
    char path[io::PathCapacity] = {};  // file 0, as given
    char stem[io::PathCapacity] = {};  // path less its extension; part n is "<stem>.<n>"
    StubKind stubKind = StubKind::Unknown;
    uint16_t machine = 0;          // the program's machine (see StubExtent)
    int64_t stubLength = 0;        // S: where the header starts
    int64_t headerLength = 0;      // H
    // P: the length of file 0 as packed, where its data ends; every part
    // but the last is as long.
    int64_t firstFileLength = 0;
    // A signature appended to file 0 after packing, with the zeros that
    // align it: file 0 is firstFileLength + signatureLength bytes long.
    int64_t signatureLength = 0;
    // File 0's CheckSum field and certificate entry (see StubExtent).
    int64_t peChecksumAt = 0;
    int64_t peCertificateEntryAt = 0;
    // File 0 was signed after packing: its line was met by its bytes as
    // they were before (checkFirstFile). Kept until the set is opened again.
    bool signedAfterPacking = false;
    format::ArchiveHeader header;  // as stored (password still scrambled); of an
                                   // encrypted set only partFileCount
    // An encrypted set (docs/encrypted-sets.md): its header, and whether the
    // password opened it. Until then the name is empty and the size of
    // the rebuilt file unknown; payloadSize is the sealed stream's length.
    bool encrypted = false;
    format::sealed::SealedHeader sealed;
    bool unlocked = false;
    int64_t fileSize = 0;          // of an unlocked encrypted set: bytes of the rebuilt file
    int64_t fileCount = 0;         // files of the set, file 0 included
    bool cryptOnly = false;        // partFileCount == -1
    bool scrambled = false;        // a password is stored; the payload is scrambled
    // baseName + extension with a terminating NUL; the raw bytes may hold NULs
    // (nameLength counts them), so use nameIsSafe before treating it as a name.
    char name[2 * format::MaxShortString + 1] = {};
    size_t nameLength = 0;
    // Set by checkSet when every file is present and of the right length.
    bool checked = false;
    int64_t payloadSize = 0;       // bytes of the rebuilt file
    // Set by checkSet when the checksum file <stem>.sha256 lies beside file
    // 0 and names the set's files; its path.
    bool hasChecksums = false;
    char checksumPath[io::PathCapacity] = {};
};

struct SetReader;
void initReader(SetReader* reader);
struct KeyAhead;

struct SetReader {
    // Written out so that the compiler zeroes the large members in place
    // instead of copying an initialised image of the whole reader.
    SetReader() { initReader(this); }

    io::File fd0 = io::NoFile;  // file 0, open for reading
    SetInfo info;
    // While extractSet writes, the temporary file's path; empty otherwise.
    // A signal handler may remove it when tempActive is set.
    char tempPath[io::PathCapacity] = {};
    io::SignalFlag tempActive = 0;
    // The folder it is in, held open: remove it relative to that.
    io::File tempFolder = io::NoFile;
    // With a checksum file: its digests, one per file of the set and the
    // packed file's last (fileCount + 1 of them), malloc'ed.
    uint8_t* digests = nullptr;
    // Whether file 0 matches its line, once checkPassword had to read it:
    // 0 not read, 1 it matches, -1 it does not.
    int firstFileVerdict = 0;
    // An encrypted set's chunk key once the password opened it, and the
    // length of the record before the file's bytes.
    uint8_t key[crypto::KeyLength] = {};
    size_t recordLength = 0;
    // A key being derived on a thread of its own (deriveKeyAhead), or null.
    KeyAhead* keyAhead = nullptr;
    // Every file of the set matched the checksum file (checkContent).
    bool filesVerified = false;
};

// Whether reading the set's file needs a password.
inline bool needsPassword(const SetInfo& info)
{
    return info.scrambled || info.encrypted;
}

// The size of the file the set rebuilds, once known (an encrypted set's
// only after its password opened it); -1 before.
inline int64_t rebuiltSize(const SetInfo& info)
{
    if (!info.checked || (info.encrypted && !info.unlocked))
        return -1;
    return info.encrypted ? info.fileSize : info.payloadSize;
}

// Puts a reader in its initial state (nothing open); SetReader's
// constructor does it too.
void initReader(SetReader* reader);
// Closes file 0 and frees the digests; the reader may be opened again.
void closeSet(SetReader* reader);

// Where the executable at the head of `fd` ends, from its own headers: for
// an ELF64 program the furthest of its header tables, segments and
// sections; for a PE program the end of its last section's raw data, or of
// its own certificate table behind it. A certificate table that ends the
// file behind everything else is a signature of the whole file 0, added
// after packing: it is no part of the program, and the set's data ends
// where it (and the zeros that align it) begin. Returns Damaged (with a
// message) for a file that is neither, or whose headers do not fit it.
Status findStub(io::File fd, int64_t fileLength, StubExtent* extent, ReadError* error);
// The same for callers that want only S; `kind` (may be null) says which
// program it found.
Status findStubLength(io::File fd, int64_t fileLength, int64_t* stubLength, ReadError* error,
                      StubKind* kind = nullptr);
Status findElfLength(io::File fd, int64_t fileLength, int64_t* stubLength, ReadError* error);
Status findPeExtent(io::File fd, int64_t fileLength, StubExtent* extent, ReadError* error);

// "Windows (x86-64)", "Linux (x86-64)": the system the set's program runs
// on. Returns `out`.
char* systemName(const SetInfo& info, char* out, size_t capacity);

// Opens file 0 at `path`, finds S, reads and parses the header and fills
// reader->info (all but payloadSize/checked).
Status openSet(SetReader* reader, const char* path, ReadError* error);
// The same over an open file (the Linux stub passes /proc/self/exe, whose
// real path it gives as `path` so the parts are found beside it). Takes
// ownership of `fd`, also on failure.
Status openSetFd(SetReader* reader, io::File fd, const char* path, ReadError* error);

// Receives one line per problem found, e.g. "report.3 is missing".
using ProblemSink = void (*)(void* context, const char* problem);

// Checks that every part is present and every file has its length: with P
// the length of file 0, every part but the last exactly P bytes and the last
// 1 to P bytes. Reports each problem (at most MaxReportedProblems, then a
// line saying more were left out) and returns Damaged with the first one in
// `error`; Io when a part exists but cannot be examined. Then reads the
// checksum file when there is one: a malformed one, or one whose lines do
// not name the set's files, is Damaged too. On Ok, info.checked,
// info.payloadSize and info.hasChecksums are set. `sink` may be null.
inline constexpr int MaxReportedProblems = 20;
Status checkSet(SetReader* reader, ProblemSink sink, void* context, ReadError* error);

// Which names a system can take as one entry of a folder.
enum class NameRules {
    Posix,    // not empty, not "." or "..", no "/", no control byte (NUL
              // and DEL included) and no layout control (C1 controls, line
              // and paragraph separators, text direction overrides and
              // isolates: text::isLayoutControl)
    Windows,  // also none of < > : " / \ | ? * or control characters, no
              // trailing dot or space, no device name (CON, PRN, AUX, NUL,
              // COM1-COM9, LPT1-LPT9, with or without an extension)
    Native = io::ThisSystem == io::System::Windows ? Windows : Posix,
};

// True when the stored name (as io::nativeName gives it) can be written as
// one entry of a folder under `rules`.
bool nameIsSafe(const SetInfo& info, NameRules rules = NameRules::Native);
bool nameIsSafe(const char* name, size_t length, NameRules rules);
// Ok for a safe name (under the native rules). Io for a name that only
// Windows cannot hold (a device name, a character Windows reserves), or
// one longer than this system takes for a file name (io::nameFits): the
// message says so and how to rebuild the file under another name
// (ExtractOptions::chosenName). Damaged for a name no system may take (a
// path, a control byte, a layout control): the set is damaged or forged.
// Messages name the set and the name (escaped). Extraction and
// verification both ask this.
Status checkName(const SetInfo& info, ReadError* error);

// True when `password` is the stored one (an unscrambled set takes any).
// Classic sets only: an encrypted set's password is tried by checkPassword.
bool passwordMatches(const SetReader* reader, const uint8_t* password, size_t length);

// Ok when `password` is the stored one; for an encrypted set (after
// checkSet), when it opens the first chunk: the key is derived (scrypt:
// a noticeable time and its memory), the stored name and size are read
// into info and the set is unlocked. A header whose key derivation
// parameters are out of range was refused by openSet already; one that
// leaves too little memory is Io. A password that does not match is
// WrongPassword ("Wrong password"; "A password is needed" when `password`
// is null; format::PasswordTooLong past the 255 bytes a set stores) -- unless the checksum file, which checkSet loaded, says that
// file 0 is damaged: then the stored password is no longer what was packed
// and the answer is Damaged, naming file 0. File 0 is read for that once.
// Io when it cannot be read.
Status checkPassword(SetReader* reader, const uint8_t* password, size_t length, ReadError* error);

// For a set that checkSet passed with a checksum file: whether file 0
// matches its line (read once; the verdict is kept until the checksum
// file is read again). File 0 of a set for Windows that was signed after
// its checksum file was written matches when its bytes from before the
// signing do: its first P bytes with the certificate table's entry put
// back to zeros and the PE checksum as the packer computed it over them;
// info.signedAfterPacking then tells so (signedAfterPackingNote). Every
// check of file 0 against its line goes by this rule. Io when it cannot be
// read.
Status checkFirstFile(SetReader* reader, bool* matches, ReadError* error);

// For an encrypted set whose password is known before its files are
// checked (given, not asked for): starts deriving the key from `password`
// on a thread of its own, so that the check and the derivation run at
// once. checkPassword with the same password then takes that key instead
// of deriving it again (with another password it derives its own);
// checkPassword and closeSet wait for the thread. Does nothing for a set
// that is not encrypted, for an empty or too long password, or where no
// thread can be had.
void deriveKeyAhead(SetReader* reader, const uint8_t* password, size_t length);

// Called after each block written; returning false stops the extraction
// (Cancelled). `total` is info.payloadSize.
using ProgressFn = bool (*)(void* context, int64_t done, int64_t total);
// Called when the output exists and `force` is not set; returning true
// replaces it.
using ConfirmReplaceFn = bool (*)(void* context, const char* path);

struct ExtractOptions {
    const char* outputDir = nullptr;  // null: the folder of file 0
    // The rebuilt file's name (UTF-8) instead of the stored one, which is
    // then not used at all; null: the stored name.
    const char* chosenName = nullptr;
    const uint8_t* password = nullptr;
    size_t passwordLength = 0;
    bool force = false;
    ProgressFn progress = nullptr;
    void* progressContext = nullptr;
    ConfirmReplaceFn confirmReplace = nullptr;
    void* confirmContext = nullptr;
    // Told about what deserves a word but stops nothing: the temporary file
    // of an earlier rebuild of this file that was killed, removed or left.
    // May be null.
    ProblemSink notice = nullptr;
    void* noticeContext = nullptr;
    // When set, the rebuilt bytes go to this open file (standard output, a
    // pipe) instead of a file in the output folder: nothing is created,
    // renamed or replaced, and the handle stays open. With a checksum file
    // every file of the set is checked before the first byte is written;
    // the rebuilt bytes can only be checked once they are all written, so
    // a mismatch then is Damaged after the fact. `outputName` names it in
    // messages.
    io::File output = io::NoFile;
    const char* outputName = "standard output";
    // With `output`: set once the checks are past and writing begins; a
    // failure after that may have left bytes there. May be null.
    bool* outputStarted = nullptr;
};

#ifdef FARROWDECK_TEST_SEAMS
// Tests only, in a build of the reader of their own (never the programs'):
// called once the rebuilt file is written, before its folder is checked and
// it is moved into place, with the temporary file's path.
extern void (*g_testBeforePlacing)(const char* temporaryPath);
#endif

// Rebuilds the source file as <outputDir>/<name>. Runs checkSet first (its
// problems go to `sink`), refuses an unsafe name (checkName; a chosenName
// that is no plain file name here is Usage; with `output` a name only this
// system cannot hold does not matter), a wrong password (see
// checkPassword) and an existing output (unless forced or confirmed) before
// writing anything; removes the temporary files that killed rebuilds of the
// same name provably left in the output folder and names them, and those
// it leaves, to `options.notice`;
// never replaces a file of the set itself. With a checksum file every file
// is hashed as it is read, and the rebuilt bytes too: a mismatch is Damaged
// and nothing is written. Writes a temporary file in the
// output folder and renames it into place when complete; on any failure the
// temporary file is removed. An output folder that every user may write in
// without the sticky bit is refused (Io) before anything is written; a
// temporary file that is no longer the one written is left alone and
// nothing moves into place (Io), and so when the folder was moved meanwhile
// (the temporary file is then removed where it went). On Ok, `outputPath` (io::PathCapacity bytes,
// may be null) receives the path written (`outputName` with `output`).
Status extractSet(SetReader* reader, const ExtractOptions& options, ProblemSink sink,
                  void* sinkContext, char* outputPath, ReadError* error);

// Reads every file of a set that checkSet passed with a checksum file once
// and compares each with its line, naming every damaged file ("data.2 is
// damaged: its checksum does not match data.sha256") through `sink`. With
// `checkPacked` it also unscrambles the payload in memory and checks the
// packed file's line; give it only for an unscrambled set or once the
// password is known to be right. For an encrypted set (no packed file's
// line) `checkPacked` opens every chunk instead, which needs it unlocked.
// `progress` may be null.
Status checkContent(SetReader* reader, bool checkPacked, ProgressFn progress, void* progressContext,
                    ProblemSink sink, void* sinkContext, ReadError* error);

// The part of `path` after its last separator.
const char* fileNameOf(const char* path);

// Writes `value` with "," between groups of three digits; returns `out`.
char* formatCount(int64_t value, char* out, size_t capacity);
// "1 byte", "1,024 bytes"; returns `out`.
char* formatBytes(int64_t value, char* out, size_t capacity);

// What every reader says when a set has no checksum file, so that its
// content was not checked: "Content not checked: there is no data.sha256
// beside the set". For a set checkSet passed. Returns `out`.
char* contentNotChecked(const SetInfo& info, char* out, size_t capacity);

// What every reader says of a file 0 that was signed after packing
// (info.signedAfterPacking): "report.exe was signed after packing; its
// content matches report.sha256". Returns `out`.
char* signedAfterPackingNote(const SetInfo& info, char* out, size_t capacity);

// Whether a set that checkSet passed may still be cut at its end: a
// classic set of more than one file without its checksum file. Every part
// but the last must be as long as file 0, but the last may be 1 to P bytes
// and the classic header holds no length, so neither the last part nor
// the size of the file it rebuilds can be checked; readers then give no
// size. Not for a set of one file: its size is what file 0 holds, the one
// file there is, and giving it claims nothing of files the reader has not
// seen; a split set's parts travel one by one, and the last is the one
// file whose length no other fixes. An encrypted set's last chunk says
// that it is the last.
inline bool lastPartUnchecked(const SetInfo& info)
{
    return info.checked && !info.encrypted && !info.hasChecksums && info.fileCount > 1;
}
// What readers say then: "the last part's length cannot be checked without
// data.sha256". Returns `out`.
char* lastPartNotChecked(const SetInfo& info, char* out, size_t capacity);

// The temporary file a rebuild writes before it renames it into place is
// ".<name>.<8 hex digits>.part" beside the output, the name cut at
// TemporaryNameLimit bytes (between characters).
inline constexpr size_t TemporaryNameLimit = 200;

// Names through `notice` each private folder beside file 0 in which a pack
// of this set was interrupted during its commit (its plan names file 0),
// and how to settle it. The stubs call it; the command line settles such
// folders itself.
void noteInterruptedPacks(const SetInfo& info, ProblemSink notice, void* context);

// The stored name fit for a terminal: control bytes, backslashes, NULs,
// the bytes of layout controls (text::isLayoutControl) and lone bytes
// 0x80 to 0x9f as \xNN escapes, other bytes as stored. Returns `out`.
char* printableName(const SetInfo& info, char* out, size_t capacity);
// The same for the last component of `path`.
char* printableFileName(const char* path, char* out, size_t capacity);

}  // namespace farrowdeck::reader
