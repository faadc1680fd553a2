/*
 * Sorts one command's words into flags seen, option values, pair values and positional arguments,
 * judged against the sets of names the command passes in. The constructor does the whole parse and
 * raises on the first word it cannot place; the other public methods only search what it stored.
 * Short letters become their long names on the way, so lookups use the long name. Repeated options
 * are all stored, and the last one wins at lookup.
 */
#include "cli/Arguments.h"

#include "cli/CliError.h"

#include <iostream>

namespace farrowdeck::cli {
namespace {

struct ShortForm {
    char letter;
    const char* name;
};
constexpr ShortForm ShortForms[] = {
    {'h', "--help"},
    {'q', "--quiet"},
    {'f', "--force"},
    {'o', "--output-dir"},
    {'c', "--stdout"},
};

// Knows nothing of what the command takes: readShortForms() still looks the name up in the
// command's own sets, so a letter listed here can be refused there.
const char* longNameOf(char letter)
{
    for (const ShortForm& form : ShortForms) {
        if (form.letter == letter)
            return form.name;
    }
    return nullptr;
}

void listOptions(const std::set<std::string>& flags, const std::set<std::string>& options,
                 const std::set<std::string>& pairs)
{
    const auto valuesOf = [&](const std::string& name) {
        return options.count(name) != 0 ? " VALUE" : pairs.count(name) != 0 ? " VALUE VALUE" : "";
    };
    std::set<std::string> names = flags;
    names.insert(options.begin(), options.end());
    names.insert(pairs.begin(), pairs.end());
    for (const std::string& name : names)
        std::cout << name << valuesOf(name) << "\n";
    // A short form is offered only where its long name is taken.
    for (const ShortForm& form : ShortForms) {
        if (names.count(form.name) != 0)
            std::cout << '-' << form.letter << valuesOf(form.name) << "\n";
    }
    std::cout.flush();
}

}  // namespace

Arguments::Arguments(const std::vector<std::string>& args, const std::set<std::string>& flags,
                     const std::set<std::string>& options, const std::set<std::string>& pairs)
{
    // The word counts only when it stands alone; beside other arguments it is parsed like any
    // option.
    if (args.size() == 1 && args.front() == ListOptionsArgument) {
        listOptions(flags, options, pairs);
        throw OptionsListed{};
    }
    bool onlyPositionals = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and an empty word are too short to be options and count as positionals; after
        // "--" so does every word, even a second "--".
        if (onlyPositionals || arg.size() < 2 || arg.compare(0, 1, "-") != 0) {
            m_positionals.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyPositionals = true;
            continue;
        }
        if (arg[1] != '-') {
            i = readShortForms(args, i, flags, options);
            continue;
        }
        // Splits at the first '=' only: "--name=a=b" gives the value "a=b", and "--name=" an empty
        // one. A flag written as "--quiet=1" ends as an unknown option.
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        if (flags.count(name) != 0 && equals == std::string::npos) {
            m_seen.insert(name);
        } else if (pairs.count(name) != 0 && equals == std::string::npos) {
            // With three words in all, a pair at index 0 takes words 1 and 2; at index 1 it would
            // need word 3 and is refused.
            if (i + 2 >= args.size())
                throw usageError(name + " needs two values");
            m_seen.insert(name);
            m_pairs.emplace_back(name, std::make_pair(args[i + 1], args[i + 2]));
            i += 2;
        } else if (options.count(name) != 0) {
            // The next word is taken as it is, even when it starts with a dash: "--name --quiet"
            // makes "--quiet" the value.
            std::string value;
            if (equals != std::string::npos)
                value = arg.substr(equals + 1);
            else if (i + 1 < args.size())
                value = args[++i];
            else
                throw usageError(name + " needs a value");
            m_seen.insert(name);
            m_values.emplace_back(name, value);
        } else {
            throw usageError("unknown option " + name);
        }
    }
}

std::size_t Arguments::readShortForms(const std::vector<std::string>& args, std::size_t i,
                                      const std::set<std::string>& flags,
                                      const std::set<std::string>& options)
{
    // "-qfoDIR" sets --quiet and --force, then gives --output-dir the value "DIR". In "-qo DIR"
    // the next word is used, and returning its index lets the caller's ++i step past it.
    const std::string& arg = args[i];
    for (std::size_t k = 1; k < arg.size(); ++k) {
        const char* found = longNameOf(arg[k]);
        const std::string name = found != nullptr ? found : "";
        if (flags.count(name) != 0) {
            m_seen.insert(name);
        } else if (options.count(name) != 0) {
            // The rest of the word is the value, else the next word is.
            std::string value;
            if (k + 1 < arg.size())
                value = arg.substr(k + 1);
            else if (i + 1 < args.size())
                value = args[++i];
            else
                throw usageError(std::string("-") + arg[k] + " needs a value");
            m_seen.insert(name);
            m_values.emplace_back(name, value);
            return i;
        } else {
            throw usageError(std::string("unknown option -") + arg[k]);
        }
    }
    return i;
}

std::optional<std::string> Arguments::value(const std::string& name) const
{
    std::optional<std::string> last;
    for (const auto& [key, value] : m_values) {
        if (key == name)
            last = value;
    }
    return last;
}

std::optional<std::pair<std::string, std::string>> Arguments::pair(const std::string& name) const
{
    std::optional<std::pair<std::string, std::string>> last;
    for (const auto& [key, values] : m_pairs) {
        if (key == name)
            last = values;
    }
    return last;
}

// The reference points into this object, so it must not outlive it.
const std::string& Arguments::single(const std::string& what) const
{
    if (m_positionals.empty())
        throw usageError("missing " + what);
    if (m_positionals.size() > 1)
        throw usageError("unexpected argument " + m_positionals[1]);
    return m_positionals.front();
}

}  // namespace farrowdeck::cli
