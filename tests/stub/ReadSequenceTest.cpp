// The reading sequence driven by a face of its own, as a window would drive
// it: scripted answers, and a log of every call in the order it came. A
// left-over answer or an unexpected question fails the test.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "read/ReadSequence.h"
#include "stub/StubFixture.h"
#include "testkit/TempDir.h"

namespace farrowdeck::test {
namespace {

namespace fs = std::filesystem;
using reader::InfoFact;
using reader::ReadStep;
using reader::Status;

// Tests that run the extract, verify and info sequences on sets packed or crafted for each case,
// and check the outcome together with the order in which the sequence called back. The callbacks
// get the script through the face's context pointer, take answers from the front of its queues,
// and append to a log that the tests compare with an expected list. Facts shown by an info run go
// to a separate list, so they never appear in that log. Answers are used up as they are given, and
// whatever remains fails the test when the script is destroyed, so the script must outlive the run
// it serves.
class ScriptedFace {
public:
    std::deque<std::string> passwords;  // typed, one per try
    std::deque<bool> replaceAnswers;
    std::string given;
    bool hasGiven = false;
    int cancelAfterBlocks = -1;  // progress says stop on this call; -1 never
    std::vector<std::string> log;
    std::vector<std::string> infoLines;
    bool askedOverAPassword = false;  // a try found the last one still in its buffer

    reader::ReadFace face()
    {
        // The callbacks capture nothing and reach the script only through the context, so a face
        // is tied to this very object: it must not be used after the script is gone, nor with a
        // copy in mind.
        reader::ReadFace face;
        face.context = this;
        face.givenPassword = [](void* context, std::uint8_t* out, std::size_t capacity) -> long {
            auto& self = *static_cast<ScriptedFace*>(context);
            self.log.push_back("given");
            return self.hasGiven ? self.copy(self.given, out, capacity) : reader::NoPassword;
        };
        face.askPassword = [](void* context, int attempt, const char* lastFailure, std::uint8_t* out,
                              std::size_t capacity) -> long {
            auto& self = *static_cast<ScriptedFace*>(context);
            self.log.push_back("ask " + std::to_string(attempt) + (lastFailure ? std::string(" after ") + lastFailure : ""));
            // Looks at the whole buffer before anything is copied into it. One byte left from an
            // earlier try is enough to set the flag, which then stays set for the rest of the
            // script.
            if (std::any_of(out, out + capacity, [](std::uint8_t byte) { return byte != 0; }))
                self.askedOverAPassword = true;
            if (self.passwords.empty()) {
                ADD_FAILURE() << "a password was asked for that the script does not have";
                return reader::NoPassword;
            }
            // Taken as a copy, because pop_front destroys the string that front refers to.
            const std::string typed = self.passwords.front();
            self.passwords.pop_front();
            return self.copy(typed, out, capacity);
        };
        face.confirmReplace = [](void* context, const char* path) {
            auto& self = *static_cast<ScriptedFace*>(context);
            // Only the file name is logged, so that expected logs do not depend on where the
            // output folder lies.
            self.log.push_back(std::string("confirm ") + fs::path(path).filename().string());
            if (self.replaceAnswers.empty()) {
                ADD_FAILURE() << "a replace was asked about that the script does not answer";
                return false;
            }
            const bool answer = self.replaceAnswers.front();
            self.replaceAnswers.pop_front();
            return answer;
        };
        face.progress = [](void* context, std::int64_t, std::int64_t) {
            auto& self = *static_cast<ScriptedFace*>(context);
            // One entry for a run of blocks: the order matters, not the count.
            if (self.log.empty() || self.log.back() != "progress")
                self.log.push_back("progress");
            // A negative count never stops. Otherwise the count goes down first and is then
            // compared: with 1 the first call reaches 0 and says stop, with 2 the first call
            // reaches 1 and goes on, and the second stops. Calls are counted here even when they
            // add no new log entry.
            return self.cancelAfterBlocks < 0 || --self.cancelAfterBlocks > 0;
        };
        face.problem = [](void* context, const char* problem) {
            static_cast<ScriptedFace*>(context)->log.push_back(std::string("problem ") + problem);
        };
        face.beforeWriting = [](void* context, const reader::SetInfo&) {
            static_cast<ScriptedFace*>(context)->log.push_back("before writing");
            return true;
        };
        face.infoLine = [](void* context, InfoFact, const char* line) {
            // A null line is a legal call and stands for the place where the problems belong; it
            // is kept as a marker, so that its position among the facts can be checked too.
            static_cast<ScriptedFace*>(context)->infoLines.push_back(line ? line : "(problems)");
        };
        face.report = [](void* context, const reader::ReadOutcome& outcome) {
            // The status is logged as its number, so the expected logs read "report 0" for Ok, 3
            // for WrongPassword, 4 for Damaged, 6 for OutputExists and 130 for Cancelled.
            static_cast<ScriptedFace*>(context)->log.push_back("report " +
                                                               std::to_string(static_cast<int>(outcome.status)));
        };
        return face;
    }

    // Runs where the script goes out of scope, so a script in an inner block is checked at the end
    // of that block. EXPECT is needed here, since ASSERT returns from the function and does not
    // compile in a destructor.
    ~ScriptedFace()
    {
        EXPECT_TRUE(passwords.empty()) << "passwords left over";
        EXPECT_TRUE(replaceAnswers.empty()) << "replace answers left over";
    }

private:
    // Copies at most capacity bytes, with no terminator, but returns capacity + 1 for a longer
    // password, so that a cut one differs from one that just fits. With a capacity of 4, six bytes
    // typed copy 4 and return 5, while four bytes typed return 4.
    static long copy(const std::string& password, std::uint8_t* out, std::size_t capacity)
    {
        const std::size_t length = std::min(password.size(), capacity);
        std::memcpy(out, password.data(), length);
        return static_cast<long>(password.size() > capacity ? capacity + 1 : password.size());
    }
};

class ReadSequence : public StubFixture {
protected:
    // Extracts `file0` into outFolder() through `script`.
    reader::ReadOutcome extract(const std::string& file0, ScriptedFace& script, bool force = false)
    {
        reader::SetReader setReader;
        reader::ReadError error;
        // EXPECT and not ASSERT, because ASSERT works only in a function that returns void.
        EXPECT_EQ(reader::openSet(&setReader, file0.c_str(), &error), Status::Ok) << error.message;
        fs::create_directories(outFolder());
        reader::ReadRequest request;
        // The request holds a bare pointer into m_out, so that string must stay alive and
        // unchanged until the sequence returns.
        request.outputDir = m_out.c_str();
        request.force = force;
        reader::ReadOutcome outcome;
        reader::runExtractSequence(&setReader, request, script.face(), &outcome);
        reader::closeSet(&setReader);
        return outcome;
    }

    void SetUp() override
    {
        // The base fixture is set up first, before outFolder() is asked for the path.
        StubFixture::SetUp();
        m_out = outFolder();
    }

    std::string m_out;
};

const std::string Bytes(300000, 'q');

TEST_F(ReadSequence, WrongPasswordThenRightIsToldToTheNextTryAndTheFileIsWritten)
{
    const PackedSet set = pack("report.pdf", Bytes, "right", 100000);
    ScriptedFace script;
    script.passwords = {"wrong", "right"};
    const reader::ReadOutcome outcome = extract(set.file0, script);
    EXPECT_EQ(outcome.status, Status::Ok) << outcome.error.message;
    // Both tries count, the failed one and the one that opened the set.
    EXPECT_EQ(outcome.passwordTries, 2);
    // The first question carries no failure, the second carries the text of the first one's.
    // Nothing is announced as about to be written until a password has proved right.
    EXPECT_EQ(script.log, (std::vector<std::string>{"given", "ask 1", "ask 2 after Wrong password", "before writing",
                                                   "progress", "report 0"}));
    EXPECT_EQ(readFile(m_out + "/report.pdf"), Bytes);
    // The wrong one is not kept while the next is asked for.
    EXPECT_FALSE(script.askedOverAPassword);
}

TEST_F(ReadSequence, TheTriesRunOutWithTheLastFailure)
{
    const PackedSet set = pack("report.pdf", Bytes, "right", CryptOnly);
    ScriptedFace script;
    // Exactly as many answers as the sequence may ask for: a fourth question would find the queue
    // empty and fail, and a run that gave up sooner would leave answers over.
    script.passwords = {"a", "b", "c"};
    const reader::ReadOutcome outcome = extract(set.file0, script);
    EXPECT_EQ(outcome.status, Status::WrongPassword);
    EXPECT_EQ(outcome.step, ReadStep::Password);
    EXPECT_STREQ(outcome.error.message, "Wrong password");
    EXPECT_EQ(script.log, (std::vector<std::string>{"given", "ask 1", "ask 2 after Wrong password",
                                                   "ask 3 after Wrong password", "report 3"}));
    EXPECT_FALSE(fs::exists(m_out + "/report.pdf"));
}

TEST_F(ReadSequence, APasswordGivenIsNeverAskedFor)
{
    const PackedSet set = pack("report.pdf", Bytes, "right", CryptOnly);
    ScriptedFace script;
    script.given = "right";
    // With no typed passwords in the script, any question would fail the test by itself, besides
    // showing in the log.
    script.hasGiven = true;
    const reader::ReadOutcome outcome = extract(set.file0, script);
    EXPECT_EQ(outcome.status, Status::Ok) << outcome.error.message;
    EXPECT_TRUE(outcome.passwordGiven);
    EXPECT_EQ(script.log, (std::vector<std::string>{"given", "before writing", "progress", "report 0"}));
}

TEST_F(ReadSequence, AReplaceDeclinedKeepsTheFileAndForceAsksNothing)
{
    // Packed with an empty password, so the expected log below has neither "given" nor "ask": the
    // sequence does not look for a password that the set does not need.
    const PackedSet set = pack("report.pdf", Bytes, "", 100000);
    fs::create_directories(m_out);
    writeFile(m_out + "/report.pdf", "mine");
    {
        ScriptedFace script;
        script.replaceAnswers = {false};
        const reader::ReadOutcome outcome = extract(set.file0, script);
        EXPECT_EQ(outcome.status, Status::OutputExists);
        EXPECT_EQ(outcome.step, ReadStep::Extract);
        // The replace question comes after the call before writing, and a refusal still ends in a
        // report.
        EXPECT_EQ(script.log, (std::vector<std::string>{"before writing", "confirm report.pdf", "report 6"}));
        EXPECT_EQ(readFile(m_out + "/report.pdf"), "mine");
    }
    // A fresh script with no answers: if force still led to a replace question, the empty queue
    // would fail the test.
    ScriptedFace script;
    EXPECT_EQ(extract(set.file0, script, true).status, Status::Ok);
    EXPECT_EQ(readFile(m_out + "/report.pdf"), Bytes);
}

TEST_F(ReadSequence, ProgressThatSaysStopCancelsAndLeavesNothing)
{
    // Two blocks at least, so that the stop comes in the middle.
    const PackedSet set = pack("report.pdf", std::string(3000000, 'z'), "", CryptOnly);
    ScriptedFace script;
    // The very first progress call says stop, with more of the file still to come.
    script.cancelAfterBlocks = 1;
    const reader::ReadOutcome outcome = extract(set.file0, script);
    EXPECT_EQ(outcome.status, Status::Cancelled);
    EXPECT_EQ(outcome.step, ReadStep::Extract);
    EXPECT_EQ(script.log, (std::vector<std::string>{"before writing", "progress", "report 130"}));
    EXPECT_TRUE(fs::is_empty(m_out)) << "a cancelled rebuild leaves no file, not even its temporary one";
}

TEST_F(ReadSequence, AClassicSetsForgedNameIsRefusedBeforeThePasswordIsAsked)
{
    // The name in the header climbs out of the output folder, so it has to be refused before any
    // path is built from it.
    const std::string file0 = craft("forged.exe", makeHeader(0, "../up", "txt", "pw"), "");
    ScriptedFace script;
    const reader::ReadOutcome outcome = extract(file0, script);
    EXPECT_EQ(outcome.status, Status::Damaged);
    EXPECT_EQ(outcome.step, ReadStep::Name);
    // A password on offer is still taken first; the refusal then comes without a question, which
    // this script could not answer.
    EXPECT_EQ(script.log, (std::vector<std::string>{"given", "report 4"}));
}

TEST_F(ReadSequence, AnEncryptedSetsDamageIsNamedBeforeThePasswordIsAsked)
{
    // Set before pack, which makes the set.
    m_encrypt = true;
    const PackedSet set = pack("report.pdf", Bytes, "right", 100000);
    // ASSERT, since front() on an empty vector is undefined.
    ASSERT_FALSE(set.parts.empty());
    std::string part = readFile(set.parts.front());
    // Flipping one bit keeps the part's length, so the length rules still hold and only the
    // checksum can tell.
    part[10] ^= 1;
    writeFile(set.parts.front(), part);
    ScriptedFace script;
    const reader::ReadOutcome outcome = extract(set.file0, script);
    EXPECT_EQ(outcome.status, Status::Damaged);
    EXPECT_EQ(outcome.step, ReadStep::Content);
    // Taken, then the damage named, and no question at all.
    ASSERT_GE(script.log.size(), 3u);
    EXPECT_EQ(script.log.front(), "given");
    EXPECT_EQ(script.log[1], "problem report.1 is damaged: its checksum does not match report.sha256");
    EXPECT_EQ(script.log.back(), "report 4");
    // Searching backwards from position 0 matches only at the start, so this finds "ask 1" but not
    // a problem text that happens to contain those letters. The entries between the second and the
    // last are otherwise left open.
    for (const std::string& call : script.log)
        EXPECT_EQ(call.rfind("ask", 0), std::string::npos) << call;
}

TEST_F(ReadSequence, VerifyAsksNothingWithoutAnAskerAndLeavesThePasswordUnknown)
{
    const PackedSet set = pack("report.pdf", Bytes, "right", 100000);
    reader::SetReader setReader;
    reader::ReadError error;
    ASSERT_EQ(reader::openSet(&setReader, set.file0.c_str(), &error), Status::Ok);
    ScriptedFace script;
    reader::ReadFace face = script.face();
    // A null callback means that nobody can be asked. The given password is still tried, and
    // without one the verify ends well but reports the password as not known.
    face.askPassword = nullptr;
    reader::ReadOutcome outcome;
    EXPECT_EQ(reader::runVerifySequence(&setReader, reader::ReadRequest{}, face, &outcome), Status::Ok);
    EXPECT_FALSE(outcome.passwordKnown);
    EXPECT_EQ(script.log, (std::vector<std::string>{"given", "report 0"}));
    reader::closeSet(&setReader);
}

// The labels of `lines`, in order.
std::vector<std::string> labels(const std::vector<std::string>& lines)
{
    std::vector<std::string> out;
    // Cuts at the first colon, so "Size:      unknown: the set is incomplete" gives "Size". A line
    // without a colon, such as "(problems)", is kept whole, because find then returns npos.
    for (const std::string& line : lines)
        out.push_back(line.substr(0, line.find(':')));
    return out;
}

TEST_F(ReadSequence, InfoComposesEachFactOnceInItsOrder)
{
    const PackedSet set = pack("report.pdf", Bytes, "pw", 100000);
    // Two parts at least, so that one still remains when the last is removed.
    ASSERT_GE(set.parts.size(), 2u);
    // Removed before the set is opened. Opening succeeds all the same, and the gap is found only
    // by the sequence's check of the set.
    fs::remove(set.parts.back());
    reader::SetReader setReader;
    reader::ReadError error;
    ASSERT_EQ(reader::openSet(&setReader, set.file0.c_str(), &error), Status::Ok);
    ScriptedFace script;
    reader::ReadOutcome outcome;
    EXPECT_EQ(reader::runInfoSequence(&setReader, reader::composeBriefInfo, script.face(), &outcome), Status::Damaged);
    EXPECT_EQ(outcome.step, ReadStep::CheckSet);
    // The problem as it was found, before any line; no password is taken
    // of a classic set, and nothing is asked.
    const std::string missing = "problem " + fs::path(set.parts.back()).filename().string() + " is missing";
    EXPECT_EQ(script.log, (std::vector<std::string>{missing, "given", "report 4"}));
    EXPECT_EQ(labels(script.infoLines), (std::vector<std::string>{"Name", "Size", "Files", "Scrambled"}));
    EXPECT_EQ(script.infoLines[1], "Size:      unknown (the set is incomplete)");

    // The same script and open set serve a second run, so the lines of the first must go before
    // the order is compared again. The log is not cleared and is not looked at after this.
    script.infoLines.clear();
    reader::ReadOutcome full;
    reader::runInfoSequence(&setReader, reader::composeFullInfo, script.face(), &full);
    EXPECT_EQ(labels(script.infoLines),
              (std::vector<std::string>{"Name", "Runs on", "Size", "Files", "Scrambled", "(problems)"}));
    // The full form words this differently from the brief one, which puts the reason in
    // parentheses. "Runs on" comes before it here, so the size moves from index 1 to 2.
    EXPECT_EQ(script.infoLines[2], "Size:      unknown: the set is incomplete");
    EXPECT_EQ(script.infoLines[4], "Scrambled: yes, with a password");
    reader::closeSet(&setReader);
}

TEST_F(ReadSequence, InfoOfAnEncryptedSetOpensItsNameWithTheRightPasswordOnly)
{
    m_encrypt = true;
    const PackedSet set = pack("report.pdf", Bytes, "right", CryptOnly);
    // No password is not an error: the facts are shown without the name. A right one adds the
    // name, and a wrong one ends the run with its own status. The script holds no typed passwords,
    // so the rows also prove that info never asks.
    struct Case {
        const char* given;
        Status status;
        bool named;
    } const cases[] = {{nullptr, Status::Ok, false}, {"right", Status::Ok, true}, {"wrong", Status::WrongPassword, false}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.given ? row.given : "(none)");
        reader::SetReader setReader;
        reader::ReadError error;
        ASSERT_EQ(reader::openSet(&setReader, set.file0.c_str(), &error), Status::Ok);
        ScriptedFace script;
        script.hasGiven = row.given != nullptr;
        // A std::string cannot be built from a null pointer, so the empty string stands in, and
        // hasGiven alone tells "none" from a password.
        script.given = row.given ? row.given : "";
        reader::ReadOutcome outcome;
        EXPECT_EQ(reader::runInfoSequence(&setReader, reader::composeFullInfo, script.face(), &outcome), row.status);
        // The emptiness test comes first, because the wrong password leaves no line for front() to
        // return.
        const bool named = !script.infoLines.empty() && script.infoLines.front() == "Name:      report.pdf";
        EXPECT_EQ(named, row.named);
        // A wrong password shows nothing at all.
        EXPECT_EQ(script.infoLines.empty(), row.status != Status::Ok);
        reader::closeSet(&setReader);
    }
}

}  // namespace
}  // namespace farrowdeck::test
