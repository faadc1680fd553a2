#pragma once
// A GoFace that answers from a script: each step names the call it expects
// and its answer. A call out of order, or a step left over, fails the test.

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "forms/GoSequence.h"

namespace farrowdeck::test {

struct GoStep {
    enum Kind { Prompt, Summary, Folder, Question, Launch } kind;
    std::string text;   // Prompt: the message; Folder: the start folder; Question: the question
    bool accept = true;  // Summary: OK; Question: Yes
    std::string folder;  // Folder: the answer, empty for Cancel
    forms::FocusTarget focus = forms::FocusTarget::Unchanged;  // Prompt
};

class ScriptedGoFace final : public forms::GoFace {
public:
    ScriptedGoFace& expect(GoStep step)
    {
        m_steps.push_back(std::move(step));
        return *this;
    }
    ~ScriptedGoFace() override
    {
        for (const GoStep& left : m_steps)
            ADD_FAILURE() << "a scripted step was not reached: kind " << left.kind << " " << left.text;
    }

    forms::SummaryLines summary;  // what the summary last showed
    SplitJob launched;            // the job as the launch saw it
    int launches = 0;

    void prompt(const std::string& message, forms::FocusTarget focus) override
    {
        const GoStep step = next(GoStep::Prompt, message);
        EXPECT_EQ(message, step.text);
        EXPECT_EQ(focus, step.focus) << message;
    }
    bool confirmSummary(const forms::SummaryLines& lines) override
    {
        summary = lines;
        return next(GoStep::Summary, "summary").accept;
    }
    std::string chooseFolder(const std::string& title, const std::string& startFolder) override
    {
        EXPECT_EQ(title, "Split to :");
        const GoStep step = next(GoStep::Folder, "folder chooser at " + startFolder);
        EXPECT_EQ(startFolder, step.text);
        return step.folder;
    }
    bool askYesNo(const std::string& question) override
    {
        const GoStep step = next(GoStep::Question, question);
        EXPECT_EQ(question, step.text);
        return step.accept;
    }
    void launchRun(SplitJob& job) override
    {
        next(GoStep::Launch, "launch");
        launched = job;
        ++launches;
    }

private:
    GoStep next(GoStep::Kind kind, const std::string& what)
    {
        if (m_steps.empty()) {
            ADD_FAILURE() << "unexpected call: " << what;
            return GoStep{kind, {}, false};
        }
        GoStep step = m_steps.front();
        m_steps.pop_front();
        EXPECT_EQ(step.kind, kind) << "got " << what << ", the script expected kind " << step.kind;
        return step;
    }

    std::deque<GoStep> m_steps;
};

}  // namespace farrowdeck::test
