#pragma once
// A small reader of one command's arguments: flags, options with a value
// ("--name VALUE" or "--name=VALUE") and positional arguments. The usual
// short forms stand for their long names wherever a command takes them:
// -h --help, -q --quiet, -f --force, -o --output-dir, -c --stdout; they may be bundled
// ("-qf") and -o takes its value as "-o DIR" or "-oDIR".

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace farrowdeck::cli {

// A command given only this word prints the options it takes, one a line
// ("--split VALUE", "-o VALUE", "--force"), and raises OptionsListed for
// main() to end with success: the shell's completion reads the list from
// the table the command itself parses with, so it offers nothing the
// command would refuse. Not in the help texts: it is for programs.
inline constexpr char ListOptionsArgument[] = "--list-options";
struct OptionsListed {};

class Arguments {
public:
    // `flags` take no value, `options` take one, `pairs` two ("--name A B").
    // Raises a usage error for an unknown option or a missing value.
    Arguments(const std::vector<std::string>& args, const std::set<std::string>& flags,
              const std::set<std::string>& options, const std::set<std::string>& pairs = {});

    bool has(const std::string& name) const { return m_seen.count(name) != 0; }
    std::optional<std::string> value(const std::string& name) const;
    // The two values of a pair option (the last given).
    std::optional<std::pair<std::string, std::string>> pair(const std::string& name) const;
    const std::vector<std::string>& positionals() const { return m_positionals; }

    // Raises a usage error unless exactly one positional argument was given.
    const std::string& single(const std::string& what) const;

private:
    // Reads the short forms bundled in args[i]; returns the index of the
    // last word used (a value may take the next one).
    std::size_t readShortForms(const std::vector<std::string>& args, std::size_t i,
                               const std::set<std::string>& flags, const std::set<std::string>& options);

    std::set<std::string> m_seen;
    std::vector<std::pair<std::string, std::string>> m_values;
    std::vector<std::pair<std::string, std::pair<std::string, std::string>>> m_pairs;
    std::vector<std::string> m_positionals;
};

}  // namespace farrowdeck::cli
