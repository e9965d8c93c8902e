#pragma once

// The display's hand-off to its share screens: a snapshot goes to the
// snapshot screen and a finished movie to the movie screen, each laid over
// the display's view while the frame loop stands still; closing one brings
// the bars back, and once it has slid away it is removed and the frames
// run again. The banner view (when there is one) fades out under a share
// screen. This part is the share screens' delegate. Main thread only.

#include "display/DisplayBars.h"
#include "share/ZuTMovieViewController.h"
#include "share/ZuTSnapshotViewController.h"

#include "os/graphics/Image.h"
#include "os/ui/Layout.h"
#include "os/ui/ProgressView.h"
#include "os/ui/ViewController.h"

#include <cstdint>
#include <memory>
#include <string>

class EAGLView;

class DisplayShare : public ZuTSnapshotViewControllerDelegate, public ZuTMovieViewControllerDelegate {
public:
    // `screen` is the display: its view takes the share screens. The bars
    // and the GL view are its own (borrowed; nothing is stopped or moved
    // while the GL view is null); `adhubView` is a banner view or null.
    DisplayShare(os::ViewController& screen, DisplayBars& bars, const std::shared_ptr<EAGLView>& glView,
        std::shared_ptr<os::View> adhubView);
    DisplayShare(const DisplayShare&) = delete;
    DisplayShare& operator=(const DisplayShare&) = delete;

    // The movie's progress bar (kept out of sight), for the display's layout.
    os::LayoutItem progressLayoutItem();
    void dismissVideoProgressView();

    // A snapshot: the snapshot screen comes up (state 1) unless one is up.
    void showSnapshot(std::shared_ptr<os::Image> image);
    // A finished movie at `moviePath`: the movie screen comes up (state 2).
    void riseVideoView(const std::string& moviePath);

    // The share screens' messages. A close button: the bars come back and
    // the state is 0. The closing slide ended: the screen goes and the
    // frames run again. The share panel moves the face out of sight, the
    // preview brings it back.
    void closeShareScreen();
    void snapshotScreenGone();
    void movieScreenGone();
    void faceOutOfSight();
    void faceInSight();
    void ZuTSnapshotViewControllerClose() override { closeShareScreen(); }
    void ZuTSnapshotViewControllerCloseAndFadeOutDone() override { snapshotScreenGone(); }
    void ZuTSnapshotViewWillChangeToShare() override { faceOutOfSight(); }
    void ZuTSnapshotViewDidChangedToPreview() override { faceInSight(); }
    void ZuTMovieViewControllerClose() override { closeShareScreen(); }
    void ZuTMovieViewControllerCloseAndFadeOutDone() override { movieScreenGone(); }
    void ZutMovieViewWillChangeToShare() override { faceOutOfSight(); }
    void ZutMovieViewDidChangedToPreview() override;

    // The banner (when the screen has one) fades out over `duration`, in its
    // place, to give the bottom of the screen to the picker's bar while the
    // picker is open, and back in when it closes.
    void fadeBannerForPicker(bool out, double duration);

    // 0 none, 1 the snapshot screen, 2 the movie screen.
    int32_t shareState() const { return m_shareState; }
    const std::shared_ptr<ZuTSnapshotViewController>& snapshotViewController() const { return m_snapshotVC; }
    const std::shared_ptr<ZuTMovieViewController>& movieViewController() const { return m_movieVC; }

private:
    void animationForLoadingShareView();
    void animationForDismissingShareView();
    void shareScreenGone();
    void adviewFadeIn();
    void adviewFadeOut();

    os::ViewController& m_screen;
    DisplayBars& m_bars;
    const std::shared_ptr<EAGLView>& m_glView;
    std::shared_ptr<os::View> m_adhubView;
    std::shared_ptr<os::ProgressView> m_videoProgressView;
    int32_t m_shareState = 0;
    std::shared_ptr<ZuTSnapshotViewController> m_snapshotVC;
    std::shared_ptr<ZuTMovieViewController> m_movieVC;
};
