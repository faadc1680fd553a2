// The checksum file's lines: what we write is what sha256sum -c reads, and
// what we read is what sha256sum writes.

#include <gtest/gtest.h>

#include "format/ChecksumLine.h"
#include "support/Sha256.h"
#include "testkit/Process.h"
#include "testkit/TempDir.h"

namespace farrowdeck {
namespace {

using test::TempDir;

// Builds the line with our own hash and formatter, ending in its newline, so that results can be
// joined into a file or compared with the tool's output byte for byte.
std::string lineFor(const std::string& name, const std::string& content)
{
    sha256::State state;
    sha256::begin(&state);
    sha256::add(&state, content.data(), content.size());
    uint8_t digest[sha256::DigestLength];
    sha256::finish(&state, digest);
    char line[manifest::MaxLineLength];
    const size_t length = manifest::formatLine(digest, name.data(), name.size(), line, sizeof line);
    // A length of 0 means that the formatter refused. EXPECT is needed here because ASSERT works
    // only in functions returning void.
    EXPECT_GT(length, 0u);
    return std::string(line, length);
}

// Names that need coreutils' escaping, and plain ones.
const std::vector<std::string> AwkwardNames = {
    "plain.exe", "with space.1", "back\\slash.2", "new\nline.3", "carriage\rreturn.4", "ünïcode.bin", "-dash",
};

TEST(Manifest, Sha256sumChecksWhatWeWriteAndWritesWhatWeRead)
{
    TempDir dir;
    std::string ours;
    for (size_t i = 0; i < AwkwardNames.size(); ++i) {
        // Lengths run from 100 to 322 bytes, so no two files share their content and a digest
        // paired with the wrong name is noticed.
        const std::string content = test::patternBytes(100 + i * 37, static_cast<uint32_t>(i + 1));
        test::writeFile(dir.file(AwkwardNames[i]), content);
        ours += lineFor(AwkwardNames[i], content);
    }
    test::writeFile(dir.file("list.sha256"), ours);

    // The real tool accepts our file...
    const std::string script = "cd \"$1\" && sha256sum --strict -c list.sha256";
    // The "sh" after the script becomes $0 and the folder becomes $1, which spares the script any
    // quoting of the path. Without --strict, a badly formatted line would only cause a warning and
    // not a failing exit code.
    test::ProcessResult checked = test::runProcess({"/bin/sh", "-c", script, "sh", dir.path()});
    EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;

    // ...and writes the same bytes for the same files.
    std::vector<std::string> argv{"/bin/sh", "-c", "cd \"$1\" && shift && sha256sum -- \"$@\"", "sh", dir.path()};
    // The script shifts the folder away, leaving these as "$@". Its -- keeps "-dash" from being
    // read as an option.
    argv.insert(argv.end(), AwkwardNames.begin(), AwkwardNames.end());
    const test::ProcessResult written = test::runProcess(argv);
    ASSERT_EQ(written.exitCode, 0) << written.err;
    // Holds only because the names were passed in the same order in which the lines were joined.
    EXPECT_EQ(written.out, ours);

    // Every line of it parses back to its name and digest.
    size_t at = 0;
    for (const std::string& name : AwkwardNames) {
        // A newline inside a name is written as an escape, so the first raw newline does end the
        // line. The parser gets the line without it.
        const size_t end = written.out.find('\n', at);
        manifest::Line line;
        ASSERT_EQ(manifest::parseLine(written.out.data() + at, end - at, &line), manifest::LineStatus::Ok) << name;
        EXPECT_EQ(std::string(line.name, line.nameLength), name);
        // The extra byte takes in the newline, which lineFor's result has too.
        EXPECT_EQ(lineFor(name, test::readFile(dir.file(name))), written.out.substr(at, end + 1 - at));
        at = end + 1;
    }

    // A changed file is what sha256sum -c reports too.
    test::writeFile(dir.file("plain.exe"), "changed");
    // The list still carries the digest of the old content, so the check has to fail.
    checked = test::runProcess({"/bin/sh", "-c", script, "sh", dir.path()});
    EXPECT_NE(checked.exitCode, 0);
}

TEST(Manifest, LinesThatAreNotChecksumLinesAreRefused)
{
    const std::string digest(64, 'a');
    struct Case {
        const char* name;
        std::string text;
        manifest::LineStatus expected;
    };
    // The status names the first piece that is wrong, in the order digest, separator, name. A 65th
    // hex digit therefore counts against the digest, and a single space before the name against
    // the separator. The NUL is added as a string of its own because a literal would end at it.
    const Case cases[] = {
        // sha256sum -c passes over blank lines and comments; so do we.
        {"empty line", "", manifest::LineStatus::Skipped},
        {"blanks only", "  ", manifest::LineStatus::BadDigest},
        {"short digest", std::string(63, 'a') + "  x", manifest::LineStatus::BadDigest},
        {"long digest", digest + "a  x", manifest::LineStatus::BadDigest},
        {"not hex", std::string(63, 'a') + "g  x", manifest::LineStatus::BadDigest},
        {"one space", digest + " x", manifest::LineStatus::BadSeparator},
        {"tab", digest + "\t\tx", manifest::LineStatus::BadSeparator},
        {"no name", digest + "  ", manifest::LineStatus::BadName},
        {"bad escape", "\\" + digest + "  a\\tb", manifest::LineStatus::BadName},
        {"escape at the end", "\\" + digest + "  a\\", manifest::LineStatus::BadName},
        {"NUL in the name", digest + "  a" + std::string(1, '\0') + "b", manifest::LineStatus::BadName},
        {"plain", digest + "  x.exe", manifest::LineStatus::Ok},
        {"binary marker", digest + " *x.exe", manifest::LineStatus::Ok},
        {"capital hex", std::string(64, 'A') + "  x.exe", manifest::LineStatus::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manifest::Line line;
        EXPECT_EQ(manifest::parseLine(c.text.data(), c.text.size(), &line), c.expected);
    }
}

TEST(Manifest, FormatLineRefusesASmallBuffer)
{
    // Only lengths matter here, so the digest can stay zero.
    const uint8_t digest[32] = {};
    char line[68];  // the line takes 64 + 2 + 2 + 1 bytes
    EXPECT_EQ(manifest::formatLine(digest, "ab", 2, line, sizeof line), 0u);
    // An exact fit leaves no room for a terminating NUL, so callers must go by the returned
    // length.
    char enough[69];
    EXPECT_EQ(manifest::formatLine(digest, "ab", 2, enough, sizeof enough), 69u);
    char escaped[71];  // two more: the leading backslash and the escape
    // 1 + 64 + 2 + 3 + 1 is 71: the marker, the digest, the separator, the name with its backslash
    // doubled, and the newline. One byte less is refused.
    EXPECT_EQ(manifest::formatLine(digest, "a\\", 2, escaped, sizeof escaped - 1), 0u);
    EXPECT_EQ(manifest::formatLine(digest, "a\\", 2, escaped, sizeof escaped), 71u);
}

}  // namespace
}  // namespace farrowdeck
