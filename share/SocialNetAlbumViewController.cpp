#include "share/SocialNetAlbumViewController.h"

#include "share/share_session.h"

#include "app/kit/screen_layout.h"

#include "os/core/log.h"
#include "os/core/percent_escape.h"
#include "os/data/Localization.h"
#include "os/net/HttpUrlResponse.h"
#include "os/ui/AlertView.h"
#include "os/ui/ImageView.h"

namespace {

const os::Color kRowText{0.5, 0.5, 0.5, 1};
// An empty cover or thumbnail shows as a dark frame rather than nothing.
const os::Color kPictureWell{0, 0, 0, 0.35};
const os::Rect kShownList{5, 72, 310, 359};

}

SocialNetAlbumViewController::~SocialNetAlbumViewController()
{
    // Answers that come after the screen has gone reach nothing.
    if (m_pendingRequest)
        m_pendingRequest->setDelegate(nullptr);
    if (!m_socialnet)
        return;
    m_socialnet->setSessionDelegate(nullptr);
    // A login that ended otherwise (a returning URL) leaves its page up.
    if (auto dialog = m_socialnet->loginDialog(); dialog && dialog->isShowing())
        dialog->dismiss(false);
}

os::Layout SocialNetAlbumViewController::layout()
{
    return {
        app::topBar(m_topbar, m_title, m_mainBackButton, [this] { backPressed(); }),
        os::layoutItem(m_scrlView, kShownList).background(os::Paint::clear()),
        os::layoutItem(m_scrlView2, kShownList).background(os::Paint::clear()),
    };
}

void SocialNetAlbumViewController::viewDidLoad()
{
    m_terminateRequest = false;
    setOutR();
    m_animationStopSelector = nullptr;
    moveIn();
    setAlbumListOn();
    initview();
    initSocialNet();
}

void SocialNetAlbumViewController::initview()
{
    view()->setBackgroundColor(os::Paint::pattern(os::Image::named("bg.jpg")));
    m_topbar->setBackgroundColor(os::Paint::pattern(os::Image::named("header_bg.jpg")));
    m_title->setText(os::localizedString("source album"));
    m_mainBackButton->setTitle(os::localizedString("btback"));
}

void SocialNetAlbumViewController::initSocialNet()
{
    m_socialnet = share::makeSocialNetSession(this);
    m_loadingWork = os::beginPendingWork();
    share::startSocialNetLogin(*m_socialnet);
}

// ---- Album list and photo grid ---------------------------------------------

void SocialNetAlbumViewController::placeLists(double albumListX, double gridX)
{
    m_scrlView->setFrame({albumListX, kShownList.y(), kShownList.width(), kShownList.height()});
    m_scrlView2->setFrame({gridX, kShownList.y(), kShownList.width(), kShownList.height()});
}

void SocialNetAlbumViewController::setAlbumListOn()
{
    m_listState = 0;
    placeLists(5, 325);
}

void SocialNetAlbumViewController::setPhotoListOn()
{
    m_listState = 1;
    placeLists(-315, 5);
}

void SocialNetAlbumViewController::animateAlbumListOn()
{
    m_listState = 0;
    os::View::animate(os::View::DefaultAnimationDuration, [this] { placeLists(5, 325); });
}

void SocialNetAlbumViewController::animatePhotoListOn()
{
    m_listState = 1;
    os::View::animate(os::View::DefaultAnimationDuration, [this] { placeLists(-315, 5); });
}

// ---- Login and loading -----------------------------------------------------

void SocialNetAlbumViewController::snDidLogin()
{
    if (m_terminateRequest)
        return;
    os::log("socialnet Logged in");
    // The login is the application's one: the share screens find it too.
    share::saveSocialNetLogin(*m_socialnet);
    m_requestMode = RequestMode::AlbumList;
    requestGraph("me/albums");
    showSpinner();
}

void SocialNetAlbumViewController::snDidNotLogin(bool cancelled)
{
    if (!beginLeaving())
        return;
    terminate();
    os::log("socialnet NOT log in , cancelled ? %d", cancelled ? 1 : 0);
    if (m_delegate)
        m_delegate->SocialNetAlbumViewControllerBack();
    slideOutLeft([this] { backPressedNext(); });
}

void SocialNetAlbumViewController::requestGraph(const std::string& path)
{
    if (m_pendingRequest)
        m_pendingRequest->setDelegate(nullptr);
    m_answerStatus = 0;
    m_pendingRequest = m_socialnet->requestWithGraphPath(path, this);
}

void SocialNetAlbumViewController::requestDidReceiveResponse(SNRequest& request, const os::HttpUrlResponse& response)
{
    if (&request == m_pendingRequest.get())
        m_answerStatus = response.statusCode();
}

void SocialNetAlbumViewController::requestDidLoad(SNRequest& request, const os::Value& result)
{
    if (m_terminateRequest || &request != m_pendingRequest.get())
        return;
    if (m_answerStatus != 0 && (m_answerStatus < 200 || m_answerStatus > 299)) {
        loadingFailed(share::ShareOutcome::ofRequest(share::ShareDestination::WebAlbum, m_answerStatus, nullptr));
        return;
    }
    m_pendingRequest = nullptr;
    if (m_requestMode == RequestMode::AlbumList)
        readAlbumList(result);
    else
        readPhotos(result);
}

void SocialNetAlbumViewController::requestDidFailWithError(SNRequest& request, const os::Error& error)
{
    if (m_terminateRequest || &request != m_pendingRequest.get())
        return;
    os::log("album request failed (status %d): %s", m_answerStatus, error.description().c_str());
    loadingFailed(share::ShareOutcome::ofRequest(share::ShareDestination::WebAlbum, m_answerStatus, &error));
}

void SocialNetAlbumViewController::loadingFailed(const share::ShareOutcome& outcome)
{
    m_pendingRequest = nullptr;
    m_loadingWork = nullptr;
    removeSpinner();
    auto alert = std::make_shared<os::AlertView>("",
        os::localizedString("albums not loaded") + "\n" + share::outcomeLine(outcome), nullptr,
        os::localizedString("OK"));
    alert->show();
}

void SocialNetAlbumViewController::readAlbumList(const os::Value& answer)
{
    if (m_albums.readAlbumList(answer) != SocialNetAlbumTables::ListResult::Read) {
        m_loadingWork = nullptr;
        return;
    }
    m_requestMode = RequestMode::Photos;
    m_requestIndex = -1;
    askNextAlbum();
}

void SocialNetAlbumViewController::readPhotos(const os::Value& answer)
{
    // An answer that is no dictionary gives its album no row.
    if (m_albums.readPhotos(m_requestIndex, answer) == SocialNetAlbumTables::PhotosResult::FirstStored)
        addRowToAlbumList(m_requestIndex);
    askNextAlbum();
}

void SocialNetAlbumViewController::askNextAlbum()
{
    // An album without an id cannot be asked for: it gets no row.
    do
        ++m_requestIndex;
    while (m_requestIndex < m_albums.albumNum() && m_albums.albumId(m_requestIndex).empty());
    if (m_requestIndex >= m_albums.albumNum()) {
        endLoading();
        return;
    }
    // The id goes into the path escaped, so an answer cannot choose another
    // graph path for the token-carrying request.
    requestGraph(os::addPercentEscapes(m_albums.albumId(m_requestIndex), os::EscapeSet::Unreserved) + "/photos");
}

void SocialNetAlbumViewController::endLoading()
{
    m_loadingWork = nullptr;
    if (!m_terminateRequest)
        removeSpinner();
}

void SocialNetAlbumViewController::showSpinner()
{
    if (m_indicatorView)
        return;
    m_indicatorView = std::make_shared<os::ActivityIndicatorView>(os::ActivityIndicatorStyle::WhiteLarge);
    m_indicatorView->setFrame({128, 208, 64, 64});
    m_indicatorView->setHidden(false);
    m_indicatorView->startAnimating();
    view()->addSubview(m_indicatorView);
}

void SocialNetAlbumViewController::removeSpinner()
{
    if (!m_indicatorView)
        return;
    m_indicatorView->stopAnimating();
    m_indicatorView->removeFromSuperview();
    m_indicatorView = nullptr;
}

// ---- Rows ------------------------------------------------------------------

void SocialNetAlbumViewController::addRowToAlbumList(int album)
{
    if (m_terminateRequest)
        return;
    const double width = m_scrlView->frame().width();
    auto row = std::make_shared<os::View>(rowFrame(album));
    row->setBackgroundColor(os::Paint::clear());

    auto cover = std::make_shared<os::ImageView>(os::Rect{1, 1, 62, 62});
    cover->setBackgroundColor(kPictureWell);
    row->addSubview(cover);
    std::weak_ptr<os::ImageView> coverView = cover;
    m_covers.load(m_albums.thumbURL(album, 0), [coverView](std::shared_ptr<os::Image> image) {
        if (auto view = coverView.lock(); view && image)
            view->setImage(std::move(image));
    });

    auto name = std::make_shared<os::Label>(os::Rect{63, 1, width - 63, 62});
    name->setText(m_albums.albumName(album));
    name->setTextAlignment(os::TextAlignment::Center);
    name->setTextColor(kRowText);
    name->setBackgroundColor(os::Paint::clear());
    row->addSubview(name);

    auto button = std::make_shared<os::Button>(os::Rect{0, 0, width, 64});
    button->setTag(album);
    button->addAction([this, album] { albumSelected(album); });
    row->addSubview(button);

    m_scrlView->addSubview(row);
    m_scrlView->setContentSize({width, RowPitch * (album + 1) + 4});
}

// ---- Grid ------------------------------------------------------------------

void SocialNetAlbumViewController::albumSelected(int album)
{
    if (m_terminateRequest || album < 0 || album >= m_albums.albumNum())
        return;
    m_selectedAlbumIndex = album;
    clearGrid();
    animatePhotoListOn();
    fillWithPhotos();
}

void SocialNetAlbumViewController::fillWithPhotos()
{
    // One loop at a time, for the album whose grid is shown.
    m_thumbnailLoop = nullptr;
    if (m_terminateRequest)
        return;
    std::weak_ptr<os::ViewController> screen = weak_from_this();
    const int album = m_selectedAlbumIndex;
    m_thumbnailLoop = std::make_unique<AlbumThumbnailLoop>(
        m_albums.thumbURLs(album), [screen, album](int slot, std::shared_ptr<os::Image> thumbnail) {
            auto alive = std::static_pointer_cast<SocialNetAlbumViewController>(screen.lock());
            if (alive && alive->m_selectedAlbumIndex == album && alive->m_listState == 1)
                alive->addPhoto(slot, std::move(thumbnail));
        });
}

void SocialNetAlbumViewController::addPhoto(int slot, std::shared_ptr<os::Image> thumbnail)
{
    const os::Rect frame = cellFrame(slot);
    auto cell = std::make_shared<os::View>(frame);
    auto picture = std::make_shared<os::ImageView>(os::Rect{0, 0, CellSide, CellSide});
    picture->setBackgroundColor(kPictureWell);
    picture->setImage(std::move(thumbnail));
    cell->addSubview(picture);

    auto button = std::make_shared<os::Button>(os::Rect{0, 0, CellSide, CellSide});
    button->setTag(slot);
    button->addAction([this, slot] { photoSelected(slot); });
    cell->addSubview(button);

    m_scrlView2->addSubview(cell);
    m_scrlView2->setContentSize({ListWidth, frame.y() + CellSide + CellInset});
}

void SocialNetAlbumViewController::clearGrid()
{
    m_thumbnailLoop = nullptr;
    for (const auto& cell : std::vector(m_scrlView2->subviews()))
        cell->removeFromSuperview();
    m_scrlView2->setContentSize({ListWidth, 0});
    m_scrlView2->setContentOffset({0, 0});
}

void SocialNetAlbumViewController::photoSelected(int slot)
{
    if (!beginLeaving())
        return;
    terminate();
    m_selectedPhotoIndex = slot;
    if (m_delegate)
        m_delegate->SocialNetAlbumViewControllerImageSelected(
            m_albums.photoURL(m_selectedAlbumIndex, m_selectedPhotoIndex));
    slideOutLeft([this] { backPressedNext(); });
}

// ---- Leaving ---------------------------------------------------------------

void SocialNetAlbumViewController::backPressed()
{
    if (m_terminateRequest)
        return;
    if (m_listState == 1) {
        animateAlbumListOn();
        clearGrid();
        return;
    }
    if (!beginLeaving())
        return;
    terminate();
    if (m_delegate)
        m_delegate->SocialNetAlbumViewControllerBack();
    slideOutRight([this] { backPressedNext(); });
}

void SocialNetAlbumViewController::terminate()
{
    m_terminateRequest = true;
    if (m_pendingRequest)
        m_pendingRequest->setDelegate(nullptr);
    m_pendingRequest = nullptr;
    m_loadingWork = nullptr;
    m_covers.cancelAll();
    if (m_thumbnailLoop)
        m_thumbnailLoop->stop();
}

void SocialNetAlbumViewController::backPressedNext()
{
    if (m_delegate)
        m_delegate->SocialNetAlbumViewControllerBackNext();
}
