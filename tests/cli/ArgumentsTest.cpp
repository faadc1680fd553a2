// The command line's small parser: long forms, and the short forms -h, -q,
// -f and -o standing for their long names wherever a command takes them.

#include <gtest/gtest.h>

#include "cli/Arguments.h"
#include "cli/CliError.h"

namespace farrowdeck::cli {
namespace {

// As pack and extract declare them.
const std::set<std::string> Flags = {"--force", "--quiet", "--help", "--password-stdin"};
const std::set<std::string> Options = {"--output-dir", "--password-file", "--split"};

// Each row is parsed against the same declared flags and options, then compared through has(),
// value() and positionals(), so a short form must show up under its long name.
TEST(Arguments, ShortFormsStandForTheirLongNames)
{
    const struct {
        const char* name;
        std::vector<std::string> words;
        // Exactly those of the four names checked below that has() must report; a name left out
        // must be absent.
        std::set<std::string> seen;
        std::string outputDir;  // empty: not given
        std::vector<std::string> positionals;
    } cases[] = {
        {"long forms", {"src", "--quiet", "--output-dir", "d"}, {"--quiet", "--output-dir"}, "d", {"src"}},
        {"each alone", {"-q", "src", "-f", "-h"}, {"--quiet", "--force", "--help"}, "", {"src"}},
        {"-o with the next word", {"-o", "out dir", "src"}, {"--output-dir"}, "out dir", {"src"}},
        {"-o with the value joined", {"-oout", "src"}, {"--output-dir"}, "out", {"src"}},
        {"bundled flags", {"-qf", "src"}, {"--quiet", "--force"}, "", {"src"}},
        {"bundled, ending in -o", {"-qfo", "d", "src"}, {"--quiet", "--force", "--output-dir"}, "d", {"src"}},
        {"a value that looks like an option", {"-o", "-q"}, {"--output-dir"}, "-q", {}},
        {"after --, words are positional", {"--", "-q", "-o"}, {}, "", {"-q", "-o"}},
        {"a lone dash is positional", {"-"}, {}, "", {"-"}},
        {"the last of two values counts", {"-o", "a", "--output-dir=b"}, {"--output-dir"}, "b", {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const Arguments args(row.words, Flags, Options);
        // Checking absence matters as much as presence: in the row {"-o", "-q"} the second word is
        // a value, so --quiet must stay unset.
        for (const char* name : {"--quiet", "--force", "--help", "--output-dir"})
            EXPECT_EQ(args.has(name), row.seen.count(name) != 0) << name;
        // An absent option and an empty value look alike here; the has() check above tells them
        // apart.
        EXPECT_EQ(args.value("--output-dir").value_or(""), row.outputDir);
        EXPECT_EQ(args.positionals(), row.positionals);
    }
}

// Each row brings its own flags and options, because a short form is accepted only where its long
// name is declared: -f is known to the full set but refused when only --help and --quiet are
// taken.
TEST(Arguments, RefusesWhatTheCommandDoesNotTake)
{
    const struct {
        const char* name;
        std::vector<std::string> words;
        std::set<std::string> flags;
        std::set<std::string> options;
        // The whole text must match. It names the option as typed, and for a bundle only the
        // letter at fault: "-qx" reports -x.
        const char* message;
    } cases[] = {
        {"an unknown letter", {"-x"}, Flags, Options, "unknown option -x"},
        {"an unknown letter in a bundle", {"-qx"}, Flags, Options, "unknown option -x"},
        {"-o at the end", {"src", "-o"}, Flags, Options, "-o needs a value"},
        {"-o where there is no --output-dir", {"-o", "d"}, {"--help"}, {}, "unknown option -o"},
        {"-f where there is no --force", {"-f"}, {"--help", "--quiet"}, {}, "unknown option -f"},
        {"an unknown long option", {"--bogus"}, Flags, Options, "unknown option --bogus"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        try {
            const Arguments args(row.words, row.flags, row.options);
            // Reached only when the constructor did not throw. The failure is not fatal, so the
            // remaining rows still run.
            ADD_FAILURE() << "accepted";
        } catch (const CliError& error) {
            EXPECT_EQ(error.exitCode(), ExitUsage);
            EXPECT_STREQ(error.what(), row.message);
        }
    }
}

// --sign CERT KEY: an option with two values, which are never taken for
// positionals or options.
TEST(Arguments, PairOptionsTakeTheNextTwoWords)
{
    // The second value starts with a dash and must still be taken as a value, while the -q after
    // it must be parsed as a flag again: exactly two words are consumed.
    const Arguments args({"src", "--sign", "c.pem", "-k.pem", "-q"}, Flags, Options, {"--sign"});
    // Stops the test here if the pair is absent, since the next lines dereference it.
    ASSERT_TRUE(args.pair("--sign").has_value());
    EXPECT_EQ(args.pair("--sign")->first, "c.pem");
    EXPECT_EQ(args.pair("--sign")->second, "-k.pem");
    EXPECT_TRUE(args.has("--quiet"));
    EXPECT_EQ(args.positionals(), std::vector<std::string>{"src"});
    // A pair option that is declared but not given yields no value and is no error.
    EXPECT_FALSE(Arguments({"src"}, Flags, Options, {"--sign"}).pair("--sign").has_value());
    // One word after --sign and none at all are refused with the same message.
    for (const std::vector<std::string>& words : {std::vector<std::string>{"--sign", "c.pem"},
                                                  std::vector<std::string>{"--sign"}}) {
        try {
            const Arguments refused(words, Flags, Options, {"--sign"});
            ADD_FAILURE() << "accepted";
        } catch (const CliError& error) {
            EXPECT_EQ(error.exitCode(), ExitUsage);
            EXPECT_STREQ(error.what(), "--sign needs two values");
        }
    }
}

// The completion's list: the command's own table with what each option
// takes, the short forms only of the long names it has; the word lists only
// when it stands alone, and otherwise is an unknown option like any other.
TEST(Arguments, ListOptionsPrintsTheTableAlone)
{
    testing::internal::CaptureStdout();
    EXPECT_THROW(Arguments({"--list-options"}, {"--quiet", "--help"}, {"--output-dir"}, {"--sign"}), OptionsListed);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "--help\n--output-dir VALUE\n--quiet\n--sign VALUE VALUE\n-h\n-q\n-o VALUE\n");
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"--list-options", "src"}, std::vector<std::string>{"src", "--list-options"}}) {
        testing::internal::CaptureStdout();
        try {
            const Arguments refused(words, Flags, Options);
            ADD_FAILURE() << "accepted";
        } catch (const CliError& error) {
            EXPECT_EQ(error.exitCode(), ExitUsage);
            EXPECT_STREQ(error.what(), "unknown option --list-options");
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
    // After "--" it is a file's name.
    EXPECT_EQ(Arguments({"--", "--list-options"}, Flags, Options).positionals(),
              std::vector<std::string>{"--list-options"});
}

}  // namespace
}  // namespace farrowdeck::cli
