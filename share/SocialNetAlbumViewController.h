#pragma once

#include "share/AlbumCoverLoader.h"
#include "share/AlbumThumbnailLoop.h"
#include "share/ShareOutcome.h"
#include "share/SocialNetAlbumTables.h"

#include "app/kit/SlidingScreen.h"

#include "clients/social/SocialNet.h"
#include "os/core/pending_work.h"
#include "os/ui/ActivityIndicatorView.h"
#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/Layout.h"
#include "os/ui/ScrollView.h"

#include <memory>
#include <string>
#include <vector>

class SocialNetAlbumViewControllerDelegate {
public:
    virtual ~SocialNetAlbumViewControllerDelegate() = default;
    // The user chose a photo: its full-size URL. The screen then slides out
    // to the left and sends ...BackNext.
    virtual void SocialNetAlbumViewControllerImageSelected(const std::string& url) = 0;
    // The user backed out of the album list (the screen slides out to the
    // right) or the login failed (to the left).
    virtual void SocialNetAlbumViewControllerBack() = 0;
    // The screen has slid out: the owner removes it.
    virtual void SocialNetAlbumViewControllerBackNext() = 0;
};

// The photo source of the social network's albums. On opening it slides in
// from the right and logs in (every time, also with a saved token); once in,
// it asks for the album list ("me/albums") and then for each album's photos
// ("<id>/photos", first page only), one album after the other, while a
// spinner turns. Each album with a photo gets a row at its index (cover,
// name); a row opens the album's grid of thumbnails, four to a row, filled
// by one thumbnail loop; a thumbnail hands its photo's URL to the owner.
//
// Leaving (a photo chosen, back from the album list, login failed) sets
// terminateRequest: every later answer, row, cover, spinner change and
// thumbnail is dropped, and when the screen goes its pending requests are
// cut off from it.
//
// The owner makes it with std::make_shared, sets its delegate and adds its
// view. Main thread only.
class SocialNetAlbumViewController : public app::SlidingScreen, public SNSessionDelegate, public SNRequestDelegate {
public:
    static constexpr double ListWidth = 310;
    static constexpr double RowPitch = 68;
    static constexpr double CellPitch = 74.8;
    static constexpr double CellInset = 10.8;
    static constexpr double CellSide = 64;

    ~SocialNetAlbumViewController() override;

    SocialNetAlbumViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(SocialNetAlbumViewControllerDelegate* delegate) { m_delegate = delegate; }
    const std::shared_ptr<SocialNet>& socialnet() const { return m_socialnet; }

    os::Layout layout() override;
    void viewDidLoad() override;

    // Actions.
    void backPressed();
    void albumSelected(int album);
    void photoSelected(int slot);

    // Session and request callbacks.
    void snDidLogin() override;
    void snDidNotLogin(bool cancelled) override;
    void requestDidReceiveResponse(SNRequest& request, const os::HttpUrlResponse& response) override;
    void requestDidLoad(SNRequest& request, const os::Value& result) override;
    void requestDidFailWithError(SNRequest& request, const os::Error& error) override;

    // What the screen shows and knows, for its owner's tests and scripts.
    enum class RequestMode { AlbumList = 0, Photos = 1 };
    RequestMode requestMode() const { return m_requestMode; }
    int requestIndex() const { return m_requestIndex; }
    // 0: album list shown, 1: photo grid shown.
    int listState() const { return m_listState; }
    int selectedAlbumIndex() const { return m_selectedAlbumIndex; }
    bool terminateRequest() const { return m_terminateRequest; }
    const SocialNetAlbumTables& albums() const { return m_albums; }
    const std::shared_ptr<os::ScrollView>& albumList() const { return m_scrlView; }
    const std::shared_ptr<os::ScrollView>& photoGrid() const { return m_scrlView2; }
    const std::shared_ptr<os::ActivityIndicatorView>& indicatorView() const { return m_indicatorView; }
    // Whether the album list or a photo request is under way.
    bool isLoading() const { return m_pendingRequest != nullptr; }

    // Where the rows and cells go.
    static os::Rect rowFrame(int album) { return {0, RowPitch * album + 4, ListWidth, 64}; }
    static os::Rect cellFrame(int slot)
    {
        return {(slot % 4) * CellPitch + CellInset, (slot / 4) * CellPitch + CellInset, CellSide, CellSide};
    }

private:
    void initview();
    void initSocialNet();
    void setAlbumListOn();
    void setPhotoListOn();
    void animateAlbumListOn();
    void animatePhotoListOn();
    void placeLists(double albumListX, double gridX);

    void requestGraph(const std::string& path);
    void readAlbumList(const os::Value& answer);
    void readPhotos(const os::Value& answer);
    void askNextAlbum();
    void endLoading();
    // A request failed: loading stops, the spinner goes and the user is
    // told why; the rows built so far stay usable.
    void loadingFailed(const share::ShareOutcome& outcome);
    void showSpinner();
    void removeSpinner();

    void addRowToAlbumList(int album);
    void fillWithPhotos();
    void addPhoto(int slot, std::shared_ptr<os::Image> thumbnail);
    void clearGrid();

    // The screen is leaving: nothing loads or changes any more.
    void terminate();
    void backPressedNext();

    SocialNetAlbumViewControllerDelegate* m_delegate = nullptr;
    std::shared_ptr<os::View> m_topbar;
    std::shared_ptr<os::Label> m_title;
    std::shared_ptr<os::ScrollView> m_scrlView, m_scrlView2;
    std::shared_ptr<os::Button> m_mainBackButton;
    std::shared_ptr<SocialNet> m_socialnet;
    std::shared_ptr<os::ActivityIndicatorView> m_indicatorView;

    SocialNetAlbumTables m_albums;
    RequestMode m_requestMode = RequestMode::AlbumList;
    int m_requestIndex = 0;
    int m_selectedAlbumIndex = -1;
    int m_selectedPhotoIndex = -1;
    int m_listState = 0;
    bool m_terminateRequest = false;

    std::shared_ptr<SNRequest> m_pendingRequest;
    // The status of the pending request's answer (0 before one came).
    int m_answerStatus = 0;
    // Held from the login until the loading ends, so that whoever drives the
    // application can wait for it (os::PendingWork).
    std::shared_ptr<os::PendingWork> m_loadingWork;
    AlbumCoverLoader m_covers;
    std::unique_ptr<AlbumThumbnailLoop> m_thumbnailLoop;
};
