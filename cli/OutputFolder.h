#pragma once
// The folder a command writes into: made when it is missing, as mkdir -p
// makes it, and the folders this run made are removed again when the
// command ends without keeping them, so that a failed or interrupted run
// leaves no empty folders behind.

#include <string>
#include <vector>

namespace farrowdeck::cli {

class OutputFolder {
public:
    // Makes `folder` and the missing folders above it. Raises CliError with
    // ExitIo ("FOLDER: cannot make the output folder: reason") when it
    // cannot, or when something that is no folder has that name.
    explicit OutputFolder(const std::string& folder);
    // Removes the folders made, the deepest first, unless kept; a folder
    // that is no longer empty stays.
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // The command succeeded: what was made stays.
    void keep() { m_made.clear(); }

private:
    void removeMade();

    std::vector<std::string> m_made;  // the deepest first
};

}  // namespace farrowdeck::cli
