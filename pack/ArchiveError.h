#pragma once
// The error that the run, job preparation and the set reader raise. Its text
// is what the user sees, in the program's own words.

#include <stdexcept>
#include <string>

namespace farrowdeck {

class ArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace farrowdeck
