// Launching the application headless (`vesperine --script` with a script
// that waits for the launch's work and ends) in a fresh home, with no state
// file and with an InstallationState.plist of 100,000 keys (a file grown that
// large: 2.6 MB as a binary list, 5.2 MB as XML): "ratio" is the launch with
// the large file over the launch without. With keys looked up one by one
// such a launch took 72 s instead of 3. The launch reads the binary file
// once and cuts it to its three keys. The XML form is refused unread
// (libplist's XML reader is quadratic in the keys of a dictionary: 800,000
// kept a launch busy for 22 s), set aside, and the launch goes on as
// without it.

#include "os/data/atomic_file.h"
#include "os/data/property_list.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The three keys the application keeps and 100,000 more.
os::Bytes grownInstallationState(os::PropertyListFormat format)
{
    os::Dictionary dictionary{{"KeyInstallationRS", 0}, {"KeyInstallationQV", 0}, {"KeyInstallationTZ", 0}};
    char key[32];
    for (int64_t i = 0; i < 100000; ++i) {
        std::snprintf(key, sizeof key, "KeyGrown%06lld", static_cast<long long>(i));
        dictionary.appendNew(key, i);
    }
    return *os::serializePropertyList(dictionary, format);
}

// One launch in a new home holding `state` (if any) as its
// InstallationState.plist; its wall time in seconds, or a negative number
// when the program failed.
double launch(const os::Bytes* state)
{
    char pattern[] = "/tmp/vesperine-launch-XXXXXX";
    if (!mkdtemp(pattern))
        return -1;
    const fs::path home = pattern;
    fs::create_directories(home / "Documents");
    if (state)
        os::writeFileAtomically(home / "Documents/InstallationState.plist", *state);
    const fs::path script = home / "launch.txt";
    os::writeFileAtomically(script, std::string_view("wait-background\nsettle\n"));

    std::vector<std::string> environment{"VESPERINE_HOME=" + home.string(), "VESPERINE_BUNDLE=" VESPERINE_BUNDLE_DIR,
        "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "MESA_SHADER_CACHE_DISABLE=true"};
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = VESPERINE_APP;
    std::string option = "--script";
    std::string path = script.string();
    char* argv[] = {program.data(), option.data(), path.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int status = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) == 0)
        waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    fs::remove_all(home);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

void BM_LaunchWithAStateFileOf100000Keys(benchmark::State& state)
{
    const auto format = state.range(0) ? os::PropertyListFormat::Xml : os::PropertyListFormat::Binary;
    const os::Bytes grown = grownInstallationState(format);
    double plain = 0;
    double large = 0;
    for (auto _ : state) {
        const double withoutFile = launch(nullptr);
        const double withFile = launch(&grown);
        if (withoutFile < 0 || withFile < 0) {
            state.SkipWithError("the application did not launch");
            return;
        }
        plain += withoutFile;
        large += withFile;
    }
    const double runs = double(state.iterations());
    state.counters["plain_s"] = plain / runs;
    state.counters["large_s"] = large / runs;
    state.counters["ratio"] = large / plain;
}
BENCHMARK(BM_LaunchWithAStateFileOf100000Keys)
    ->ArgName("xml")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}
