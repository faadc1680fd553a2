#pragma once
// The error that packing raises: the run, job preparation and the set's
// files, and what the windows' decisions build on them (the options store's
// SettingsError is one). The set reader raises nothing: it reports through
// its Status. The text is what the user sees, in the program's own words.

#include <stdexcept>
#include <string>

namespace farrowdeck {

class PackError : public std::runtime_error {
public:
    // What kind of failure it is, for the command line's exit status.
    enum class Cause {
        Failure,       // anything else
        OutputExists,  // a file of the set's names exists, or another pack writes the set
    };

    explicit PackError(const std::string& message, Cause cause = Cause::Failure, bool toldFolderState = false)
        : std::runtime_error(message), m_cause(cause), m_toldFolderState(toldFolderState)
    {
    }

    Cause cause() const { return m_cause; }
    // The text says already what the output folder holds now (a failed
    // replacement: the old set put back, or where its files are); without
    // it nothing was written.
    bool toldFolderState() const { return m_toldFolderState; }

private:
    Cause m_cause;
    bool m_toldFolderState;
};

}  // namespace farrowdeck
