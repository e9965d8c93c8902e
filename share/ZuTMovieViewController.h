#pragma once

// The movie preview-and-share screen: plays the movie the display screen
// recorded (a finished QuickTime file, H.264 320 x 480 with its sound track)
// in its preview, from the start when it opens and again from the start when
// the preview is tapped. The share panel comes with the sharing screens;
// until then the screen previews the movie and closes.

#include "share/SharePreviewScreen.h"

#include "os/media/MoviePlayer.h"

#include <memory>
#include <string>

class ZuTMovieViewControllerDelegate {
public:
    virtual ~ZuTMovieViewControllerDelegate() = default;
    // The screen starts moving to its share panel, and is back at its preview.
    virtual void ZutMovieViewWillChangeToShare() { }
    virtual void ZutMovieViewDidChangedToPreview() { }
    // The close button was pressed (before the closing animation), and the
    // closing animation has ended: the owner removes the screen.
    virtual void ZuTMovieViewControllerClose() = 0;
    virtual void ZuTMovieViewControllerCloseAndFadeOutDone() = 0;
    // Declared for the screens' protocol; never sent.
    virtual void ZutMovieViewDidLoad() { }
};

class ZuTMovieViewController : public SharePreviewScreen {
public:
    // Requires: the movie at `moviePath` is complete.
    explicit ZuTMovieViewController(std::string moviePath);
    ~ZuTMovieViewController() override;

    ZuTMovieViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(ZuTMovieViewControllerDelegate* delegate) { m_delegate = delegate; }

    const std::string& moviePath() const { return m_moviePath; }
    // The preview's player once the movie is open (null before, or when the
    // movie cannot be read).
    const std::shared_ptr<os::MoviePlayer>& player() const { return m_player; }

    void viewDidLoad() override;
    // Plays the preview from the start.
    void playPreview();

private:
    void closeBegan() override;
    void closeEnded() override;
    void showFrame(const os::PixelBuffer& frame);

    ZuTMovieViewControllerDelegate* m_delegate = nullptr;
    std::string m_moviePath;
    std::shared_ptr<os::MoviePlayer> m_player;
    std::shared_ptr<os::Button> m_playButton;
};
