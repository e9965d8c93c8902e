// The album picker against a loopback graph server: three albums with the
// counts 2, 0 and 5, their photo answers and thumbnails; the ways out, the
// thumbnail loop, late answers, stalled covers.

#include "share/SocialNetAlbumViewController.h"

#include "app/screens/screen_test_fixture.h"

#include "os/core/Thread.h"
#include "os/ui/ImageView.h"
#include "os/ui/ui_test_support.h"
#include "share/album_images.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/environment.h"
#include "tests/support/run_loop_wait.h"

#include <cmath>
#include <condition_variable>
#include <mutex>

namespace {

using test_support::EnvironmentScope;
using test_support::LoopbackServer;
using test_support::Reply;

// A thumbnail or cover: the test photo's face under a tint of `color`.
std::string squarePng(os::Color color, int side = 64)
{
    // Read from disk once for all the pictures. Without the file the picture is the tint alone.
    static const auto photo = os::Image::fromFile(test_support::testDataPath("astronaut.png"));
    auto context = os::BitmapContext::create(side, side, os::PixelFormat::RGBA, os::Origin::TopLeft);
    // The photo is drawn 3.66 times as large as the canvas and shifted up and left, so only a part
    // of it shows: for side 64 it is 234.24 wide and starts at -69.12, -23.68.
    if (photo)
        context->drawImageUpright(*photo, {-side * 1.08, -side * 0.37, side * 3.66, side * 3.66});
    // Replaces the caller's alpha of 1, which would paint over the photo completely.
    color.alpha = 0.4;
    context->fillRect({0, 0, double(side), double(side)}, color);
    auto png = context->makeImage()->pngData();
    return std::string(png.begin(), png.end());
}

// A photo entry whose images are "<name>-big", "<name>-mid"..., the last one
// "<name>-thumb", served by `server` under /img/.
std::string photoEntry(const LoopbackServer& server, const std::string& name, int images = 3)
{
    // Three names and the closing "thumb" allow at most four images. Three give big, mid, thumb;
    // two give big, thumb; one gives thumb alone.
    const char* sizes[] = {"big", "mid", "small"};
    std::string list;
    for (int i = 0; i < images; ++i) {
        const std::string size = i == images - 1 ? "thumb" : sizes[i];
        list += std::string(i ? "," : "") + "{\"source\":\"" + server.url("/img/" + name + "-" + size) + "\"}";
    }
    return "{\"images\":[" + list + "]}";
}

std::string photosAnswer(const std::vector<std::string>& entries)
{
    std::string data;
    for (const auto& entry : entries)
        data += (data.empty() ? "" : ",") + entry;
    return "{\"data\":[" + data + "]}";
}

// Three albums with the counts 2, 0 and 5.
constexpr const char* AlbumList = "{\"data\":[{\"id\":\"a1\",\"name\":\"Summer\",\"count\":2},"
                                  "{\"id\":\"a2\",\"name\":\"Empty\",\"count\":0},"
                                  "{\"id\":\"a3\",\"name\":\"Night walk\",\"count\":5}]}";

Reply json(const std::string& body)
{
    return Reply::text(200, body, "text/javascript");
}

// Frames computed as n * 74.8 + 10.8 meet their decimal values within
// rounding.
::testing::AssertionResult sameFrame(os::Rect actual, os::Rect expected)
{
    // For example, slot 1 is at 1 * 74.8 + 10.8, which in binary need not equal the literal 85.6
    // exactly.
    const double a[] = {actual.x(), actual.y(), actual.width(), actual.height()};
    const double e[] = {expected.x(), expected.y(), expected.width(), expected.height()};
    for (int i = 0; i < 4; ++i)
        if (std::abs(a[i] - e[i]) > 1e-9)
            return ::testing::AssertionFailure() << "(" << a[0] << ", " << a[1] << ", " << a[2] << ", " << a[3] << ")";
    return ::testing::AssertionSuccess();
}

// Stands in for the root controller.
class Owner : public SocialNetAlbumViewControllerDelegate {
public:
    void SocialNetAlbumViewControllerImageSelected(const std::string& url) override
    {
        events.push_back("selected " + url);
    }
    void SocialNetAlbumViewControllerBack() override { events.push_back("back"); }
    void SocialNetAlbumViewControllerBackNext() override { events.push_back("back next"); }

    // One list for all the calls, so a test checks their order as well as their number.
    std::vector<std::string> events;
};

// A reply that waits until the test lets it go.
class Gate {
public:
    // Blocks the thread that calls it, so it belongs in a server handler and not on the test's own
    // thread. A gate stays open once opened, and later calls return at once.
    Reply wait(Reply reply)
    {
        std::unique_lock lock(m_mutex);
        m_opened.wait(lock, [this] { return m_open; });
        return reply;
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_opened.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};

class AlbumPicker : public ScreenTest {
public:
    // The second album's answer holds a photo although its count is 0, so a row for it would show
    // that the count was not applied. The third album's photos have two images each, which makes
    // photo and thumbnail the same URL.
    AlbumPicker()
    {
        server.on("GET", "/me/albums", json(AlbumList));
        server.on("GET", "/a1/photos", json(photosAnswer({photoEntry(server, "p10"), photoEntry(server, "p11", 1)})));
        server.on("GET", "/a2/photos", json(photosAnswer({photoEntry(server, "p20")})));
        std::vector<std::string> night;
        for (int j = 0; j < 5; ++j)
            night.push_back(photoEntry(server, "p3" + std::to_string(j), 2));
        server.on("GET", "/a3/photos", json(photosAnswer(night)));
        const os::Color colours[] = {
            {0.8, 0.1, 0.1, 1}, {0.1, 0.6, 0.2, 1}, {0.1, 0.3, 0.9, 1}, {0.9, 0.7, 0.1, 1}, {0.7, 0.2, 0.9, 1}};
        // Only thumbnails are served as pictures, for the covers and the grid need no other size.
        for (int j = 0; j < 5; ++j)
            server.on("GET", "/img/p3" + std::to_string(j) + "-thumb", Reply::ok(squarePng(colours[j])));
        server.on("GET", "/img/p10-thumb", Reply::ok(squarePng({0.9, 0.4, 0.1, 1})));
        server.on("GET", "/img/p11-thumb", Reply::ok(squarePng({0.1, 0.8, 0.8, 1})));
    }
    // Held replies are let go before the members are destroyed: the gate is declared after the
    // server and so goes first, and a handler still waiting would be left with a destroyed lock.
    ~AlbumPicker() override
    {
        if (screen && screen->loading().socialnet() && screen->loading().socialnet()->loginDialog())
            screen->loading().socialnet()->loginDialog()->dismiss(false);
        server.releaseStalls();
        gate.open();
    }

    // Opens the screen and, unless told otherwise, completes its login as
    // a returning login URL does.
    void open(bool logIn = true)
    {
        screen = std::make_shared<SocialNetAlbumViewController>();
        screen->setDelegate(&owner);
        // Adding the view has to load it, and with that start the loading: the next statement
        // already uses the session.
        application.window().addSubview(screen->view());
        // Without a display the login dialog's page fails at once: the
        // dialog is cut off and put away before it can say so, and the login
        // comes back as a URL instead.
        if (auto dialog = screen->loading().socialnet()->loginDialog()) {
            if (auto* login = dynamic_cast<SNLoginDialog*>(dialog.get()))
                login->setLoginDelegate(nullptr);
            dialog->dismiss(false);
        }
        // Lets the slide in finish, so that later taps meet the screen at its final place.
        driver.advance(app::ScreenSlide::Duration);
        if (logIn)
            returnFromLogin("access_token=T&expires_in=0");
    }

    void returnFromLogin(const std::string& fragment)
    {
        auto session = screen->loading().socialnet();
        ASSERT_TRUE(session);
        // Builds the URL that a login comes back with: the session's own base URL and the outcome
        // after the "#", a token on success or an error when it was refused.
        session->handleOpenURL(*os::Url::parse(session->getOwnBaseUrl() + "#" + fragment));
        driver.settle();
    }

    bool loaded() { return driver.waitForPendingWork(20); }

    // The frames of the album list's rows and of the grid's cells.
    static std::vector<os::Rect> framesIn(const os::View& list)
    {
        // Rows and cells are told from other children of the list by having at least two subviews
        // of their own.
        std::vector<os::Rect> frames;
        for (const auto& view : list.subviews())
            if (view->subviews().size() >= 2)
                frames.push_back(view->frame());
        return frames;
    }
    std::vector<os::Rect> rows() const { return framesIn(*screen->lists().albumList()); }
    std::vector<os::Rect> cells() const { return framesIn(*screen->lists().photoGrid()); }

    // Window points of a row and a cell.
    static os::Point rowPoint(int album) { return {5 + 160, 72 + SocialNetAlbumLists::rowFrame(album).y() + 32}; }
    os::Point cellPoint(int slot) const
    {
        // Takes the centre of the 64-point cell, moved by the grid's place in the window and by
        // its scrolling. Slot 3 unscrolled: x = 5 + 235.2 + 32 = 272.2 and y = 72 + 10.8 + 32 =
        // 114.8.
        const os::Rect cell = SocialNetAlbumLists::cellFrame(slot);
        return {5 + cell.x() + 32, 72 + cell.y() + 32 - screen->lists().photoGrid()->contentOffset().y};
    }

    // The graph requests, in order (the pictures left out).
    std::vector<std::string> requestedPaths() const
    {
        std::vector<std::string> paths;
        for (const auto& request : server.requests())
            if (!request.path().starts_with("/img/"))
                paths.push_back(request.path());
        return paths;
    }

    // Declared before the graph setting, whose initializer asks the server for its URL.
    LoopbackServer server;
    EnvironmentScope graph{"VESPERINE_SOCIAL_GRAPH_URL", server.url("/")};
    EnvironmentScope dialogs{"VESPERINE_SOCIAL_DIALOG_URL", "http://127.0.0.1:9/dialog/"};
    Owner owner;
    Gate gate;
    // The last member and so the first destroyed, which keeps the owner alive as long as the
    // screen may hold a plain pointer to it.
    std::shared_ptr<SocialNetAlbumViewController> screen;
};

TEST_F(AlbumPicker, ListsTheAlbumsWithPhotosAndFillsAGrid)
{
    // Set up before the screen opens, because the album count is logged while it loads.
    os::LogCapture log;
    open();
    ASSERT_TRUE(loaded());
    EXPECT_TRUE(log.contains("album num = 3"));
    EXPECT_EQ(requestedPaths(), (std::vector<std::string>{"/me/albums", "/a1/photos", "/a2/photos", "/a3/photos"}));
    // An equality covers both directions: every graph request carries the token, and no picture
    // request does.
    for (const auto& request : server.requests())
        EXPECT_EQ(request.query().find("access_token=T") != std::string::npos, !request.path().starts_with("/img/"))
            << request.target;

    // Album 1 ("count" 0) gets no row: a gap.
    EXPECT_EQ(rows(), (std::vector<os::Rect>{{0, 4, 310, 64}, {0, 140, 310, 64}}));
    // Rows are 68 apart by album index, so album 2 sits at 4 + 2 * 68 = 140, and the content ends
    // 4 below it: 140 + 64 + 4 = 208.
    EXPECT_EQ(screen->lists().albumList()->contentSize(), (os::Size{310, 208}));
    EXPECT_FALSE(screen->indicatorView());
    EXPECT_TRUE(looksLike("album_list.png", "share/testdata"));
    // The first photo has three images and gives "mid" and "thumb"; the second has one, which
    // serves as both.
    EXPECT_EQ(screen->loading().albums().photoURL(0, 0), server.url("/img/p10-mid"));
    EXPECT_EQ(screen->loading().albums().thumbURL(0, 0), server.url("/img/p10-thumb"));
    EXPECT_EQ(screen->loading().albums().photoURL(0, 1), server.url("/img/p11-thumb"));
    EXPECT_EQ(screen->loading().albums().thumbURL(0, 1), server.url("/img/p11-thumb"));

    // Row 2 starts at y 140, so the tap lands at (165, 244).
    driver.tap(rowPoint(2));
    // This second wait is for the grid's thumbnails, which start loading with the tap.
    ASSERT_TRUE(loaded());
    driver.advance(os::View::DefaultAnimationDuration);
    EXPECT_EQ(screen->lists().listState(), 1);
    const auto grid = cells();
    ASSERT_EQ(grid.size(), 5u);
    // Slot 1 is one step to the right, 74.8 + 10.8 = 85.6. Slot 4 is back at x 10.8 one step down,
    // so a grid line holds four cells.
    EXPECT_TRUE(sameFrame(grid[1], {85.6, 10.8, 64, 64}));
    EXPECT_TRUE(sameFrame(grid[4], {10.8, 85.6, 64, 64}));
    EXPECT_TRUE(sameFrame(SocialNetAlbumLists::cellFrame(5), {85.6, 85.6, 64, 64}));
    EXPECT_NEAR(screen->lists().photoGrid()->contentSize().height, 85.6 + 64 + 10.8, 1e-9);
    EXPECT_EQ(screen->lists().photoGrid()->frame().x(), 5);
    // The list has moved a whole screen width to the left, from 5 to 5 - 320 = -315, while the
    // grid took its place.
    EXPECT_EQ(screen->lists().albumList()->frame().x(), -315);

    driver.tap(cellPoint(3));
    // The owner hears of the choice at once, and of "back next" only after the slide.
    EXPECT_EQ(owner.events, std::vector<std::string>{"selected " + server.url("/img/p33-thumb")});
    driver.advance(app::ScreenSlide::Duration);
    EXPECT_EQ(owner.events.back(), "back next");
    EXPECT_EQ(screen->view()->frame().x(), -320);
}

// The loop stops at its next test: after the choice at most the thumbnail
// already handed over is added, and no later thumbnail is fetched.
TEST_F(AlbumPicker, ChoosingAPhotoWhileThumbnailsLoadStopsTheLoop)
{
    // Holds back the second thumbnail, so the loop is caught with one cell in the grid and one
    // request open.
    server.on("GET", "/img/p31-thumb", [this](const auto&) { return gate.wait(Reply::ok(squarePng({1, 1, 1, 1}))); });
    open();
    ASSERT_TRUE(test_support::runLoopUntil([&] { return !screen->loading().isLoading(); }));
    driver.tap(rowPoint(2));
    // Eight requests are the four graph requests, the two covers, and the thumbnails of slots 0
    // and 1. One cell with that many requests means that the loop is waiting at the gate.
    ASSERT_TRUE(test_support::runLoopUntil([&] { return cells().size() == 1 && server.requestCount() >= 8; }));
    driver.advance(os::View::DefaultAnimationDuration);

    driver.tap(cellPoint(0));
    EXPECT_EQ(owner.events, std::vector<std::string>{"selected " + server.url("/img/p30-thumb")});
    EXPECT_TRUE(screen->loading().stopped());
    // Opened only after the choice, so the held thumbnail arrives at a screen that has already
    // stopped.
    gate.open();
    ASSERT_TRUE(loaded());
    driver.advance(app::ScreenSlide::Duration);
    EXPECT_EQ(owner.events.back(), "back next");
    EXPECT_EQ(screen->view()->frame().x(), -320);
    EXPECT_LE(cells().size(), 2u);
    for (const auto& request : server.requests())
        EXPECT_TRUE(request.path() != "/img/p32-thumb" && request.path() != "/img/p33-thumb") << request.path();
}

// Leaving the grid stops its loop: after another album is opened the grid
// holds that album's cells only.
TEST_F(AlbumPicker, OneThumbnailLoopForTheAlbumShown)
{
    server.on("GET", "/img/p32-thumb", [this](const auto&) { return gate.wait(Reply::ok(squarePng({1, 1, 1, 1}))); });
    open();
    ASSERT_TRUE(test_support::runLoopUntil([&] { return !screen->loading().isLoading(); }));
    driver.tap(rowPoint(2));
    // Two cells and a last request for the third picture: the loop of this album is now stuck at
    // slot 2.
    ASSERT_TRUE(test_support::runLoopUntil([&] {
        return cells().size() == 2 && !server.requests().empty() && server.requests().back().path() == "/img/p32-thumb";
    }));
    driver.advance(os::View::DefaultAnimationDuration);
    EXPECT_TRUE(looksLike("album_grid_half.png", "share/testdata"));

    driver.tap({37, 22}); // back
    driver.advance(os::View::DefaultAnimationDuration);
    EXPECT_EQ(screen->lists().listState(), 0);
    EXPECT_TRUE(cells().empty());
    driver.tap(rowPoint(0));
    // Opened only after the other album was chosen, so the first album's held thumbnail arrives
    // while the new grid fills. It must not add a third cell.
    gate.open();
    ASSERT_TRUE(loaded());
    EXPECT_EQ(screen->lists().selectedAlbumIndex(), 0);
    const auto grid = cells();
    ASSERT_EQ(grid.size(), 2u);
    EXPECT_TRUE(sameFrame(grid[0], SocialNetAlbumLists::cellFrame(0)));
    EXPECT_TRUE(sameFrame(grid[1], SocialNetAlbumLists::cellFrame(1)));
    // The picture after the held one would be asked for only if the old loop had gone on.
    for (const auto& request : server.requests())
        EXPECT_NE(request.path(), "/img/p33-thumb");
}

// Backing out while a photo request is under way: its answer changes no row
// and no spinner, and once the owner has freed the screen an answer reaches
// nothing.
TEST_F(AlbumPicker, AnswersAfterLeavingReachNothing)
{
    // The same steps run twice: first the screen lives on when the answer comes, then it has been
    // freed before.
    for (bool freed : {false, true}) {
        SCOPED_TRACE(freed ? "freed" : "leaving");
        Gate answer;
        server.on("GET", "/a3/photos",
            [&](const auto&) { return answer.wait(json(photosAnswer({photoEntry(server, "late")}))); });
        owner.events.clear();
        open();
        // The fourth request is the one for the third album, whose answer is held. By then the
        // first album has its row, and the second gets none.
        ASSERT_TRUE(test_support::runLoopUntil([&] { return requestedPaths().size() == 4; }));
        EXPECT_EQ(rows().size(), 1u);
        // Keeps the request alive past the screen, so that the end of its answer can be awaited
        // below in both rounds.
        std::shared_ptr<SNRequest> pending = screen->loading().socialnet()->lastRequest();
        ASSERT_TRUE(pending && pending->loading());

        driver.tap({37, 22}); // back
        driver.advance(app::ScreenSlide::Duration);
        EXPECT_EQ(owner.events, (std::vector<std::string>{"back", "back next"}));
        EXPECT_EQ(screen->view()->frame().x(), 320);
        std::weak_ptr<SocialNetAlbumViewController> gone = screen;
        if (freed) {
            screen->view()->removeFromSuperview();
            screen = nullptr;
            // Proves that nothing else owns the screen, neither the pending request nor the
            // finished slide.
            EXPECT_TRUE(gone.expired());
        }
        answer.open();
        ASSERT_TRUE(test_support::runLoopUntil([&] { return !pending->loading(); }));
        driver.settle();
        if (!freed) {
            EXPECT_EQ(rows().size(), 1u);
            // Leaving stops the loading without taking the spinner away, and the dropped answer
            // must not remove it either.
            EXPECT_TRUE(screen->indicatorView());
            screen->view()->removeFromSuperview();
            screen = nullptr;
        }
        // The wait above counts exactly four graph requests, so the next round has to start from
        // none.
        server.clearRequests();
    }
}

TEST_F(AlbumPicker, ACancelledLoginGoesBackToTheLeft)
{
    open(false);
    returnFromLogin("error=access_denied");
    // "back" comes as soon as the login fails; "back next" has to wait for the slide.
    EXPECT_EQ(owner.events, std::vector<std::string>{"back"});
    driver.advance(app::ScreenSlide::Duration);
    EXPECT_EQ(owner.events, (std::vector<std::string>{"back", "back next"}));
    EXPECT_EQ(screen->view()->frame().x(), -320);
    // The album list is asked for only after a login, so a refused one leaves the server
    // untouched.
    EXPECT_EQ(server.requestCount(), 0u);
}

// Covers load beside the rows: a cover host that never answers holds up
// neither the screen nor the next rows, and after the time-out the cover
// stays empty.
TEST_F(AlbumPicker, AStalledCoverHostHoldsNothingUp)
{
    // Both covers stall before any part of the reply: p10 belongs to the first row and p30 to the
    // third album's.
    Reply stall;
    stall.stallBeforeHead = true;
    server.on("GET", "/img/p10-thumb", stall);
    server.on("GET", "/img/p30-thumb", stall);
    open();
    // Waits for the graph requests and both rows only; waiting for all pending work would include
    // the stalled covers.
    ASSERT_TRUE(test_support::runLoopUntil([&] { return !screen->loading().isLoading() && rows().size() == 2; }));
    EXPECT_FALSE(screen->indicatorView());
    EXPECT_TRUE(driver.screenshot());
    driver.advance(share::AlbumImageTimeout);
    // After the time-out the covers must have given up their pending work, or this wait would
    // fail.
    EXPECT_TRUE(loaded());
    for (const auto& row : screen->lists().albumList()->subviews()) {
        // A row's first subview is its cover; the image view is there, but without a picture.
        auto cover = std::dynamic_pointer_cast<os::ImageView>(row->subviews().at(0));
        ASSERT_TRUE(cover);
        EXPECT_FALSE(cover->image());
    }
}

// A request that fails stops the loading with a message that says why; the
// spinner goes, the rows built so far stay and Back still leads out.
TEST_F(AlbumPicker, FailedLoadingIsToldAndLeavesTheScreenUsable)
{
    struct Case {
        const char* name;
        std::string path;           // the request that fails
        std::optional<Reply> reply; // none: the network is gone
        std::string why;
        size_t rowsLeft;
    };
    // Each cause must lead to its own sentence. Only the last case keeps a row: the first album
    // was read before the third one failed, and the second has no photos to show.
    const Case cases[] = {
        {"album list 401", "/me/albums",
            Reply::text(401, "{\"error\":{\"message\":\"Invalid token\"}}", "text/javascript"),
            "the service no longer accepts the sign-in (401). Sign in again.", 0},
        {"album list 500", "/me/albums", Reply::text(500, "<html>Server Error</html>", "text/html"),
            "the service had a problem of its own (error 500). Try again later.", 0},
        {"album list cut short", "/me/albums", json("{\"data\":[]}").closingAfter(4),
            "the connection broke off before the answer was complete.", 0},
        {"no network", "/me/albums", std::nullopt, "no connection to the service could be made. Check the network.", 0},
        {"third album 403", "/a3/photos", Reply::text(403, "{\"error\":{}}", "text/javascript"),
            "the service refused the upload (403: not allowed).", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one pass of the loop, so the redirected graph URL covers this case's screen
        // only. It is set before open(), which starts the requests.
        std::optional<EnvironmentScope> gone;
        if (c.reply)
            server.on("GET", c.path, *c.reply);
        else
            gone.emplace("VESPERINE_SOCIAL_GRAPH_URL", "http://127.0.0.1:1/");
        owner.events.clear();
        open();
        ASSERT_TRUE(test_support::runLoopUntil([&] { return !screen->loading().isLoading(); }));
        driver.advance(0.5);
        // The first part is the same for every failure; the line after the break names the service
        // and the cause.
        EXPECT_EQ(
            os::test::topAlertMessage(application.window()), "The albums could not be loaded.\nWeb Album: " + c.why);
        EXPECT_FALSE(screen->indicatorView());
        // A failed loading must also give up its pending work, or whoever waits for the
        // application would wait in vain.
        EXPECT_TRUE(loaded());
        EXPECT_EQ(rows().size(), c.rowsLeft);
        if (c.path == "/me/albums" && c.reply && c.reply->status == 500) {
            EXPECT_TRUE(looksLike("album_load_failed.png", "share/testdata"));
        }
        // The alert is put away before Back is tried and before the next case looks for its own
        // message.
        driver.pressAlertButton(0);
        driver.advance(0.5);
        screen->backPressed();
        driver.advance(app::ScreenSlide::Duration);
        EXPECT_EQ(owner.events, (std::vector<std::string>{"back", "back next"}));
        screen->view()->removeFromSuperview();
        screen = nullptr;
        server.clearRequests();
        // Replaces the failing route, so that the next case fails only where it means to.
        server.on("GET", c.path, c.path == "/me/albums" ? json(AlbumList) : json(photosAnswer({})));
    }
}

TEST_F(AlbumPicker, NoAlbumsLeaveTheListEmptyAndTheSpinnerTurning)
{
    server.on("GET", "/me/albums", json("{\"data\":[]}"));
    os::LogCapture log;
    open();
    // The pending work ends even though the spinner goes on, so the turning spinner does not mean
    // that something is still loading.
    ASSERT_TRUE(loaded());
    EXPECT_TRUE(log.contains("album num = 0"));
    EXPECT_TRUE(rows().empty());
    // With no album to ask for, the spinner shown at login is still there; the checks pin its
    // place and that it is turning.
    ASSERT_TRUE(screen->indicatorView());
    EXPECT_TRUE(screen->indicatorView()->isAnimating());
    EXPECT_EQ(screen->indicatorView()->frame(), (os::Rect{128, 208, 64, 64}));
    EXPECT_TRUE(looksLike("album_spinner.png", "share/testdata"));
}

}
