// The application killed (SIGKILL, by its process id) at moments of a
// session that saves a new face (tests/sessions/crash_face.txt), then buys
// coins, buys a face part with them and records a movie
// (tests/sessions/crash_purchases.txt), and then started again: every file
// it kept loads, every face it lists opens and no face package lies
// unlisted, the coins are exactly what the purchases made, and nothing
// half-written is left behind.
//
// The moments are the file events of the session (a file created, written
// or renamed into Documents or Library), found in one run that is not
// killed: five spread over each of the four writes. A kill comes as soon as
// the test sees its event, so it lands anywhere between that event and the
// next few system calls. The purchases start from the home the unkilled
// face session left, so only the face's moments wait for a synthesis.

#include "app/state/face_package_check.h"

#include "os/core/Value.h"
#include "os/data/TemporaryHome.h"
#include "os/data/atomic_file.h"
#include "os/data/property_list.h"
#include "os/graphics/Image.h"
#include "os/media/media_test_support.h"
#include "tests/support/Process.h"
#include "tests/support/environment.h"
#include "tests/support/test_data.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_support::EnvironmentScope;

constexpr int kMomentsPerWrite = 5;
constexpr int kStartCoins = 500;
constexpr int kCoinPack = 2400;

// One file event as the session's moments are named: the folder, the file
// (an atomic write's random temporary name shortened to ".<file>.*") and
// what happened ("created", "written", "moved in").
std::string eventKey(const std::string& folder, std::string name, uint32_t mask)
{
    const size_t dot = name.rfind('.');
    if (name.starts_with(".") && dot != std::string::npos && name.size() - dot - 1 == 8)
        name = name.substr(0, dot) + ".*";
    const char* what = mask & IN_MOVED_TO ? "moved in" : mask & IN_CLOSE_WRITE ? "written" : "created";
    return folder + "/" + name + " " + what;
}

// The file events of a home's Documents and Library, in the order they come.
class FolderWatch {
public:
    explicit FolderWatch(const fs::path& home)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        for (const char* folder : {"Documents", "Library"}) {
            fs::create_directories(home / folder);
            const int watch =
                inotify_add_watch(m_fd, (home / folder).c_str(), IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO);
            m_folders[watch] = folder;
        }
    }
    ~FolderWatch() { ::close(m_fd); }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    bool ready() const { return m_fd >= 0 && m_folders.size() == 2; }

    // The events that came, waiting up to `milliseconds` for the first.
    std::vector<std::string> next(int milliseconds)
    {
        std::vector<std::string> keys;
        pollfd waiting{m_fd, POLLIN, 0};
        if (::poll(&waiting, 1, milliseconds) <= 0)
            return keys;
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                return keys;
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len > 0)
                    keys.push_back(eventKey(m_folders[event->wd], event->name, event->mask));
                at += sizeof(inotify_event) + event->len;
            }
        }
    }

private:
    int m_fd;
    std::map<int, std::string> m_folders;
};

// A moment: the `occurrence`-th event with `key`.
struct Moment {
    std::string key;
    int occurrence = 0;
};

// Runs the session in `home`; with a moment, kills the application when it
// comes. Answers the events seen, in order, and the run.
struct SessionRun {
    std::vector<std::string> events;
    test_support::ProcessRun process;
    bool killed = false;
};

SessionRun runSession(
    const char* session, const fs::path& home, const fs::path& scratch, const std::optional<Moment>& killAt)
{
    SessionRun result;
    FolderWatch watch(home);
    EXPECT_TRUE(watch.ready());
    const fs::path script = test_support::sourcePath(std::string("tests/sessions/") + session);
    test_support::Process app(scratch, VESPERINE_APP, {"--verbose", "--script", script.string()}, scratch);
    EXPECT_TRUE(app.started());
    std::map<std::string, int> seen;
    while (!result.killed && app.running()) {
        for (const std::string& key : watch.next(20)) {
            result.events.push_back(key);
            if (killAt && key == killAt->key && ++seen[key] == killAt->occurrence) {
                app.signal(SIGKILL);
                result.killed = true;
                break;
            }
        }
    }
    result.process = app.wait();
    return result;
}

// Indexes of the first event at or after `from` whose key holds `part`
// (and ends with `what` when given); -1 when none.
int find(const std::vector<std::string>& events, size_t from, const std::string& part, const char* what = nullptr)
{
    for (size_t i = from; i < events.size(); ++i) {
        if (events[i].find(part) != std::string::npos && (!what || events[i].ends_with(what)))
            return static_cast<int>(i);
    }
    return -1;
}

// Files of Documents named ".data" that are no saved face.
bool isOtherDataFile(const std::string& name)
{
    return name == "sample_face" || name == "def_face" || name == "face" || name == "tmp_img_for_edit" ||
        name.ends_with("bg") || name.ends_with("bg2") || name.ends_with("ovly");
}

// A write's moments: five events spread over `first` to `last`.
struct Write {
    const char* what;
    int first;
    int last;
};

std::vector<Moment> spreadOver(const std::vector<std::string>& events, const std::vector<Write>& writes)
{
    std::vector<Moment> moments;
    for (const Write& write : writes) {
        EXPECT_GE(write.first, 0) << write.what;
        EXPECT_GE(write.last, write.first) << write.what;
        if (write.first < 0 || write.last < write.first)
            return {};
        const int last = std::max(write.last, write.first + kMomentsPerWrite - 1);
        for (int k = 0; k < kMomentsPerWrite; ++k) {
            const size_t at =
                std::min(static_cast<size_t>(write.first + k * (last - write.first) / (kMomentsPerWrite - 1)),
                    events.size() - 1);
            const std::string& key = events[at];
            const auto end = events.begin() + static_cast<std::ptrdiff_t>(at) + 1;
            moments.push_back({key, static_cast<int>(std::count(events.begin(), end, key))});
        }
    }
    return moments;
}

// The face's save: its package moved into Documents, to the table listing
// it.
std::vector<Moment> faceMoments(const std::vector<std::string>& events)
{
    int package = -1;
    for (size_t i = 0; i < events.size() && package < 0; ++i) {
        const std::string& key = events[i];
        const size_t end = key.find(".data moved in");
        if (key.starts_with("Documents/") && end != std::string::npos && key[10] != '.' &&
            !isOtherDataFile(key.substr(10, end - 10)))
            package = static_cast<int>(i);
    }
    const int table = package < 0 ? -1 : find(events, package, "Documents/ModelDataTable.plist", " moved in");
    return spreadOver(events, {{"face", package, table}});
}

// The coins: the store's record, the balance, the store's finish. The part:
// the balance with its record, the item list, the face's selection. The
// movie: its side file, its sound track, the finished movie.
std::vector<Moment> purchaseMoments(const std::vector<std::string>& events)
{
    const int coins = find(events, 0, "StoreLedger.plist");
    const int recorded = coins < 0 ? -1 : find(events, coins, "Library/StoreLedger.plist", " moved in");
    const int finished = recorded < 0 ? -1 : find(events, recorded + 1, "Library/StoreLedger.plist", " moved in");
    const int part = finished < 0 ? -1 : find(events, finished, "PurchasedItemsPreference.plist");
    const int selection = part < 0 ? -1 : find(events, part, "_nv120917.plist", " moved in");
    const int movie = selection < 0 ? -1 : find(events, selection, "rs_movie");
    const int movieDone = movie < 0 ? -1 : find(events, movie, "Documents/rs_movie.mov", " moved in");
    return spreadOver(events, {{"coins", coins, finished}, {"part", part, selection}, {"movie", movie, movieDone}});
}

// The price of a catalogue item from its price file ("120", "120\np" free,
// a sibling's gate not a price).
int catalogPrice(const std::string& folder)
{
    const auto bytes = os::readFile(test_support::bundlePath("hgitem_dll/" + folder + "/price.txt"));
    if (!bytes)
        return 0;
    const std::string text(bytes->begin(), bytes->end());
    if (text.find("\np") != std::string::npos)
        return 0;
    return static_cast<int>(os::Value(text.substr(0, text.find('\n'))).toInteger(0));
}

// The catalogue folder of an item status list key.
std::optional<std::string> itemFolderOf(const std::string& key)
{
    const std::pair<const char*, const char*> prefixes[] = {
        {"KeyItemsStatusListSpecialPref0", "sp"},
        {"KeyItemsStatusListSpecialPref1", "ssp"},
        {"KeyItemsStatusListExpressionPref", "expression"},
        {"KeyItemsStatusListEyesInPref", "eyebase"},
        {"KeyItemsStatusListTeethPref", "teeth"},
        {"KeyItemsStatusListSkinPref", "skin"},
    };
    for (const auto& [prefix, word] : prefixes) {
        if (!key.starts_with(prefix))
            continue;
        char folder[64];
        std::snprintf(folder, sizeof folder, "%s%05d", word, std::atoi(key.c_str() + std::strlen(prefix)));
        return std::string(folder);
    }
    return std::nullopt;
}

class CrashSafety : public ::testing::Test {
protected:
    CrashSafety() { fs::create_directories(scratch); }

    // A home as a new user has it: nothing but a photo in the library.
    fs::path freshHome(const std::string& name)
    {
        const fs::path home = homes.path() / name;
        fs::create_directories(home / "Photos");
        fs::copy_file(test_support::testDataPath("astronaut.png"), home / "Photos" / "astronaut.png");
        return home;
    }

    // Starts the application again on `home` and lets it settle; the store
    // hands over what was not finished.
    void restart(const fs::path& home)
    {
        const fs::path script = scratch / "restart.txt";
        ASSERT_TRUE(os::writeFileAtomically(script, "wait-background\nadvance 2\nwait-background\nadvance 1\n"));
        home_.set(home.string());
        const test_support::ProcessRun run =
            test_support::run(scratch, VESPERINE_APP, {"--verbose", "--script", script.string()}, scratch);
        EXPECT_EQ(run.status, 0) << run.err.substr(run.err.size() > 3000 ? run.err.size() - 3000 : 0);
    }

    // The face runtime draws the package (a package drawn once before, byte
    // for byte, is not drawn again: the synthesis makes the same face from
    // the same photo every time).
    void expectOpens(const fs::path& package)
    {
        const auto bytes = os::readFile(package);
        ASSERT_TRUE(bytes) << package;
        if (std::find(opened.begin(), opened.end(), *bytes) != opened.end())
            return;
        const test_support::ProcessRun drawn = test_support::run(
            scratch, VESPERINE_FACEDRAW, {package.string(), "--out", (scratch / "drawn.png").string()});
        EXPECT_EQ(drawn.status, 0) << package << ": " << drawn.err;
        if (drawn.status == 0)
            opened.push_back(*bytes);
    }

    // What a restart must find.
    void expectSound(const fs::path& home, const std::string& moment)
    {
        SCOPED_TRACE(moment);
        const fs::path documents = home / "Documents";
        const fs::path library = home / "Library";

        // Every state file loads; nothing half-written is left.
        std::error_code error;
        for (const fs::path& folder : {documents, library}) {
            for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
                const std::string file = entry.path().filename().string();
                EXPECT_FALSE(eventKey("", file, 0).ends_with(".* created") || file.ends_with(".writing") ||
                    file.ends_with(".extracting"))
                    << entry.path();
                if (entry.path().extension() == ".plist") {
                    EXPECT_TRUE(os::readPropertyList(entry.path())) << entry.path();
                }
            }
        }
        if (fs::exists(documents / "rs_movie.mov")) {
            EXPECT_FALSE(os::media_test::probeStreams((documents / "rs_movie.mov").string()).empty());
        }

        // The table lists each saved face once; each listed face opens, and
        // every face package is listed.
        const auto table = os::readPropertyList(documents / "ModelDataTable.plist");
        ASSERT_TRUE(table && table->isArray());
        std::vector<std::string> listed;
        for (size_t i = 1; i < table->asArray().size(); ++i)
            listed.push_back(table->asArray()[i].asString());
        ASSERT_FALSE(listed.empty());
        EXPECT_EQ(listed.front(), "sample_face");
        EXPECT_EQ(table->asArray().front().toInteger(), static_cast<int64_t>(listed.size()));
        for (const std::string& name : listed) {
            EXPECT_EQ(std::count(listed.begin(), listed.end(), name), 1) << name;
            const fs::path package = documents / (name + ".data");
            EXPECT_TRUE(app::isLoadableFacePackageFile(package)) << name;
            if (fs::exists(documents / (name + ".jpg"))) {
                EXPECT_TRUE(os::Image::fromFile((documents / (name + ".jpg")).string())) << name;
            }
            expectOpens(package);
        }
        for (const auto& entry : fs::directory_iterator(documents, error)) {
            const std::string file = entry.path().filename().string();
            if (!file.ends_with(".data") || file.starts_with("."))
                continue;
            const std::string name = file.substr(0, file.size() - 5);
            EXPECT_TRUE(isOtherDataFile(name) || std::count(listed.begin(), listed.end(), name) == 1)
                << file << " is not listed";
        }

        // The coins are the start, the packs the store recorded and the
        // parts bought with them; the store has nothing left unfinished.
        int packs = 0;
        if (const auto ledger = os::readPropertyList(library / "StoreLedger.plist")) {
            for (const os::Value& purchase :
                ledger->get("purchases") ? ledger->get("purchases")->asArray() : os::Array())
                packs += purchase.get("productIdentifier")->asString().ends_with(".2400coins");
            const os::Value* unfinished = ledger->get("unfinished");
            EXPECT_TRUE(!unfinished || unfinished->asArray().empty()) << unfinished->description();
        }
        int spent = 0;
        if (const auto items = os::readPropertyList(documents / "ItemsStatusListPreferece.plist")) {
            for (const auto& [key, price] : items->asDictionary()) {
                if (auto folder = itemFolderOf(key); folder && price.toInteger(-1) == 0)
                    spent += catalogPrice(*folder);
            }
        }
        const auto purchases = os::readPropertyList(documents / "PurchasedItemsPreference.plist");
        const int coins = purchases && purchases->get("keyPurchasedCoins")
            ? int(purchases->get("keyPurchasedCoins")->toInteger())
            : kStartCoins;
        EXPECT_EQ(coins, kStartCoins + kCoinPack * packs - spent) << packs << " packs, " << spent << " spent";
    }

    os::TemporaryHome homes;
    fs::path scratch = homes.path() / "scratch";
    std::vector<os::Bytes> opened;
    EnvironmentScope home_{"VESPERINE_HOME", std::nullopt};
    test_support::UserEnvironment user;
};

TEST_F(CrashSafety, KilledAtTwentyMomentsOfSavingBuyingAndRecordingItComesBackWhole)
{
    // The sessions once, to the end: their events, and what they leave.
    const fs::path whole = freshHome("whole");
    home_.set(whole.string());
    const SessionRun face = runSession("crash_face.txt", whole, scratch, std::nullopt);
    ASSERT_EQ(face.process.status, 0) << face.process.err;
    const fs::path faceSaved = homes.path() / "face-saved";
    fs::copy(whole, faceSaved, fs::copy_options::recursive);
    const SessionRun purchases = runSession("crash_purchases.txt", whole, scratch, std::nullopt);
    ASSERT_EQ(purchases.process.status, 0) << purchases.process.err;
    restart(whole);
    expectSound(whole, "no kill");

    struct Killing {
        const char* session;
        std::vector<Moment> moments;
        std::optional<fs::path> start; // a fresh home when none
    };
    const Killing killings[] = {
        {"crash_face.txt", faceMoments(face.events), std::nullopt},
        {"crash_purchases.txt", purchaseMoments(purchases.events), faceSaved},
    };
    int index = 0;
    for (const Killing& killing : killings) {
        ASSERT_EQ(killing.moments.size(), (killing.start ? 3u : 1u) * kMomentsPerWrite) << killing.session;
        for (const Moment& moment : killing.moments) {
            const std::string label =
                std::string(killing.session) + ": " + moment.key + " #" + std::to_string(moment.occurrence);
            const std::string name = "killed-" + std::to_string(++index);
            fs::path home = homes.path() / name;
            if (killing.start)
                fs::copy(*killing.start, home, fs::copy_options::recursive);
            else
                home = freshHome(name);
            home_.set(home.string());
            const SessionRun killed = runSession(killing.session, home, scratch, moment);
            EXPECT_TRUE(killed.killed) << label << " never came";
            EXPECT_EQ(killed.process.signal, killed.killed ? SIGKILL : 0) << label;
            restart(home);
            expectSound(home, label);
            fs::remove_all(home);
        }
    }
    EXPECT_EQ(index, 4 * kMomentsPerWrite);
}

}
