#pragma once

// The movie screen's preview player: the movie's frames shown in the
// preview's picture view, with a play button over them. The button plays,
// or pauses with itself shown; at the end the movie goes back to its first
// frame with the button shown. Main thread only.

#include "os/core/NotificationCenter.h"
#include "os/media/MoviePlayer.h"
#include "os/ui/Button.h"
#include "os/ui/ImageView.h"

#include <memory>
#include <string>

class MoviePreviewPlayer {
public:
    MoviePreviewPlayer() = default;
    ~MoviePreviewPlayer();
    MoviePreviewPlayer(const MoviePreviewPlayer&) = delete;
    MoviePreviewPlayer& operator=(const MoviePreviewPlayer&) = delete;

    // Puts the play button on `preview`, a black picture view that then
    // takes touches.
    void attach(const std::shared_ptr<os::ImageView>& preview);
    // Opens the movie; its first frame shows once it is read (a movie that
    // cannot be read leaves the preview black, and is logged).
    void open(const std::string& moviePath);
    void playButtonPressed();
    // The preview stops at once (the screen closes).
    void pause();
    // The play button's frame in the preview or the share state.
    void layOutState(bool share);

    // The player once the movie is open (null before, or when the movie
    // cannot be read).
    const std::shared_ptr<os::MoviePlayer>& player() const { return m_player; }
    const std::shared_ptr<os::Button>& playButton() const { return m_playButton; }
    int playState() const { return m_playState; }

private:
    void ready(std::shared_ptr<os::MoviePlayer> player);
    void playFinished();
    void showFrame(const os::PixelBuffer& frame);

    std::weak_ptr<os::ImageView> m_preview;
    std::shared_ptr<os::MoviePlayer> m_player;
    os::ObserverToken m_endObserver;
    std::shared_ptr<os::Button> m_playButton;
    int m_playState = 0;
    // Gone with the player: a movie opened or a frame decoded afterwards
    // reaches nothing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
