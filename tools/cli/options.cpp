/*
 * Turns a command line into calls of the options' apply functions and a list of positional
 * arguments, and formats the same option table as help. parseCommandLine walks the arguments once,
 * left to right, and stops at the first error or request for help, so options before that point
 * have already been applied. The number parsers take a text only when it is used up whole, and
 * parseCommandLine relies on one to tell a negative number from an option.
 */
#include "tools/cli/options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace cli {
namespace {

const Option* find(std::span<const Option> options, std::string_view name)
{
    for (const Option& option : options) {
        if (option.name == name)
            return &option;
    }
    return nullptr;
}

std::string optionWithValue(const Option& option)
{
    std::string text(option.name);
    if (!option.value.empty())
        text += " " + std::string(option.value);
    return text;
}

} // namespace

ParseResult parseCommandLine(int argc, const char* const* argv, int first, std::span<const Option> options,
    std::vector<std::string>& positional, std::string& error)
{
    bool optionsEnded = false;
    for (int i = first; i < argc; ++i) {
        const std::string_view arg = argv[i];
        double number = 0;
        // The number test comes before the option lookup, so "-12.5" is positional while "-x" goes
        // on to find().
        if (optionsEnded || arg.size() < 2 || arg.front() != '-' || parseNumber(arg, number)) {
            positional.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h")
            return ParseResult::help;
        const size_t equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        const Option* option = find(options, name);
        if (!option) {
            error = "unknown option " + std::string(name);
            return ParseResult::error;
        }
        std::string_view value;
        if (option->value.empty()) {
            if (equals != std::string_view::npos) {
                error = std::string(name) + " takes no value";
                return ParseResult::error;
            }
        } else if (equals != std::string_view::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < argc) {
            // The next argument is taken whatever it looks like: "--out --verbose" makes
            // "--verbose" the value of --out.
            value = argv[++i];
        } else {
            error = std::string(name) + " needs a value (" + std::string(option->value) + ")";
            return ParseResult::error;
        }
        std::string refusal;
        if (option->apply && !option->apply(value, refusal)) {
            error = std::string(name) + ": " + refusal;
            return ParseResult::error;
        }
    }
    return ParseResult::ok;
}

std::string optionHelp(std::span<const Option> options)
{
    size_t width = std::string_view("--help").size();
    for (const Option& option : options)
        width = std::max(width, optionWithValue(option).size());
    std::string text;
    const auto line = [&](const std::string& left, std::string_view help) {
        // width is at least left.size() for each line, so the subtraction cannot wrap: with width
        // 10, "--verbose" (9) is followed by 3 spaces.
        text += "  " + left + std::string(width - left.size() + 2, ' ') + std::string(help) + "\n";
    };
    for (const Option& option : options)
        line(optionWithValue(option), option.help);
    if (!find(options, "--help"))
        line("--help", "this text");
    return text;
}

bool parseNumber(std::string_view text, double& value)
{
    const std::string copy(text);
    char* end = nullptr;
    const double parsed = std::strtod(copy.c_str(), &end);
    if (copy.empty() || end != copy.c_str() + copy.size() || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

bool parseNumber(std::string_view text, float& value)
{
    double parsed = 0;
    // The largest float is about 3.4e38, and converting a double beyond the range of float is
    // undefined, so the limit is tested first.
    if (!parseNumber(text, parsed) || std::abs(parsed) > 3.0e38)
        return false;
    value = static_cast<float>(parsed);
    return true;
}

bool parseInteger(std::string_view text, long long& value)
{
    const char* end = text.data() + text.size();
    // from_chars stops at the first character that does not fit: "4.2" stores 4 and leaves rest at
    // the dot, so value may have changed although the result is false.
    const auto [rest, failure] = std::from_chars(text.data(), end, value);
    return !text.empty() && failure == std::errc() && rest == end;
}

} // namespace cli
