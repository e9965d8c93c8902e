// The application's command line: the input is the arguments after the
// program's name, separated by zero bytes. Whatever they are, the parser
// either fills a command line it can run with (a scale of 1 or 2, a script
// that is a readable file) or refuses with one line that says why.
#include "app/shell/command_line.h"
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <vector>

using fuzz::check;

namespace {

// Arguments naming "@script" and "@folder" are given the path of a real
// script file and of a folder, so that both sides of the script check run.
std::string resolved(const std::string& argument)
{
    static const std::string script = [] {
        const auto path = fuzz::scratchDirectory() / "script.txt";
        const std::string text = "tap 1 2\n";
        fuzz::writeFile(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
        return path.string();
    }();
    std::string result = argument;
    for (const auto& [name, path] : {std::pair{std::string("@script"), script},
             std::pair{std::string("@folder"), fuzz::scratchDirectory().string()}}) {
        for (size_t at = result.find(name); at != std::string::npos; at = result.find(name, at + path.size()))
            result.replace(at, name.size(), path);
    }
    return result;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> arguments{"vesperine"};
    std::string_view input = fuzz::text(data, size);
    for (size_t start = 0; size > 0 && start <= input.size();) {
        const size_t end = std::min(input.find('\0', start), input.size());
        arguments.push_back(resolved(std::string(input.substr(start, end - start))));
        start = end + 1;
    }
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());

    app::CommandLine line;
    std::string error;
    const bool parsed = app::parseCommandLine(int(argv.size()), argv.data(), line, error);
    if (!parsed) {
        check(!error.empty(), "a refused command line without a reason");
        check(error.find('\n') == std::string::npos, "a reason of more than one line");
        return 0;
    }
    check(error.empty(), "an accepted command line with a reason");
    check(line.scale == 1 || line.scale == 2, "a scale other than 1 or 2");
    if (line.script) {
        struct stat info { };
        check(::stat(line.script->c_str(), &info) == 0 && S_ISREG(info.st_mode), "a script that is no file taken");
    }
    check(!app::commandLineHelp().empty(), "no help");
    return 0;
}
