// Command lines read from a table of options, so that a tool's options, their
// values and their help lines are written once.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// One option: its name ("--out"), the name of the value it takes ("FILE";
// empty for a flag), one line of help, and what it does with the value
// (a flag gets an empty value). `apply` returns false with `error` set for a
// value it refuses.
struct Option {
    std::string_view name;
    std::string_view value;
    std::string_view help;
    std::function<bool(std::string_view value, std::string& error)> apply;
};

enum class ParseResult {
    ok,   // every argument taken; `positional` holds the ones that are not options
    help, // --help or -h was given (nothing else is checked)
    error // `error` says which argument is wrong and why
};

// Reads argv[first] .. argv[argc - 1]. An option's value is the next argument
// or follows "=" ("--out=f.png"); a flag takes no value. Arguments that do not
// start with "-" (and "-" itself, and negative numbers) are positional, in
// order. "--" ends the
// options: everything after it is positional.
ParseResult parseCommandLine(int argc, const char* const* argv, int first, std::span<const Option> options,
    std::vector<std::string>& positional, std::string& error);

// The options' help, one line each: "  --name VALUE  help", the help texts
// aligned in one column.
std::string optionHelp(std::span<const Option> options);

// Parses the whole of `text` as a decimal number; false for anything else
// (empty, trailing characters, out of range, not finite).
bool parseNumber(std::string_view text, double& value);
bool parseNumber(std::string_view text, float& value);
bool parseInteger(std::string_view text, long long& value);

} // namespace cli
