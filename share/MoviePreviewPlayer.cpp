/*
 * Plays a movie by copying its decoded frames into images for a picture view. open() answers later
 * with a player, which ready() connects to the frame sink and the end notification before asking
 * for the first frame. m_playState is 1 while playing and 0 otherwise, and the play button is
 * hidden and shown along with it. attach() has to come before the other calls that touch the
 * button, because it creates it.
 */
#include "share/MoviePreviewPlayer.h"

#include "os/core/log.h"
#include "os/graphics/surface.h"

#include <cstring>

namespace {

// In the preview state the 48 by 50 button is centred on (160, 240): 136 + 24 and 215 + 25.
os::Rect playButtonFrame(bool share)
{
    return share ? os::Rect{4, 17, 48, 50} : os::Rect{136, 215, 48, 50};
}

} // namespace

MoviePreviewPlayer::~MoviePreviewPlayer()
{
    m_endObserver.reset();
    if (m_player)
        m_player->pause();
}

void MoviePreviewPlayer::attach(const std::shared_ptr<os::ImageView>& preview)
{
    m_preview = preview;
    m_playButton = std::make_shared<os::Button>(playButtonFrame(false));
    // The art is drawn larger than the button: shown scaled into it.
    auto playImage = std::make_shared<os::ImageView>(os::Rect{0, 1, 48, 48});
    playImage->setImage(os::Image::named("bt_play.png"));
    playImage->setContentMode(os::ContentMode::ScaleAspectFit);
    // The picture lies over the button and must let touches through to it.
    playImage->setUserInteractionEnabled(false);
    m_playButton->addSubview(playImage);
    m_playButton->addAction([this] { playButtonPressed(); });
    preview->setUserInteractionEnabled(true);
    preview->setBackgroundColor(os::Color{0, 0, 0, 1});
    preview->addSubview(m_playButton);
    m_playState = 0;
}

void MoviePreviewPlayer::open(const std::string& moviePath)
{
    // The answer may come after this object is gone. The weak pointer expires with m_alive, so
    // `this` is used only once the lock has succeeded.
    std::weak_ptr<bool> alive = m_alive;
    os::MoviePlayer::open(moviePath, [alive, this](std::shared_ptr<os::MoviePlayer> player, const os::Error& error) {
        if (!alive.lock())
            return;
        if (!player) {
            os::log("The assets's tracks were not loaded:%s", error.description().c_str());
            return;
        }
        ready(std::move(player));
    });
}

void MoviePreviewPlayer::ready(std::shared_ptr<os::MoviePlayer> player)
{
    m_player = std::move(player);
    std::weak_ptr<bool> alive = m_alive;
    // Passing the player as the sender keeps the ends of other movies from rewinding this one.
    m_endObserver = os::NotificationCenter::defaultCenter().addObserver(
        os::MoviePlayer::DidPlayToEndNotification, m_player.get(), [alive, this](const os::Notification&) {
            if (!alive.lock())
                return;
            m_player->seek(0);
            playFinished();
        });
    // The sink is in place before the seek below, so the frame which that seek brings is shown.
    m_player->setFrameSink([alive, this](const os::PixelBuffer& frame) {
        if (alive.lock())
            showFrame(frame);
    });
    m_player->seek(0);
}

void MoviePreviewPlayer::playButtonPressed()
{
    if (m_playState == 1) {
        m_playState = 0;
        m_playButton->setHidden(false);
        if (m_player)
            m_player->pause();
        playFinished();
        return;
    }
    m_playState = 1;
    m_playButton->setHidden(true);
    if (m_player)
        m_player->play();
}

void MoviePreviewPlayer::pause()
{
    // Only the player stops: m_playState and the button stay as they were, unlike after a press.
    if (m_player)
        m_player->pause();
}

void MoviePreviewPlayer::playFinished()
{
    m_playState = 0;
    m_playButton->setHidden(false);
}

void MoviePreviewPlayer::showFrame(const os::PixelBuffer& frame)
{
    os::Surface surface = os::makeSurface(frame.width(), frame.height());
    if (!surface || !frame.baseAddress())
        return;
    // Cairo needs a flush before its pixels are written directly, and mark_dirty afterwards so
    // that it sees the change.
    cairo_surface_flush(surface.get());
    const size_t rowBytes = size_t(frame.bytesPerRow());
    for (int y = 0; y < frame.height(); ++y) {
        // Movie frames are opaque, so their colour is already premultiplied.
        std::memcpy(os::surfaceRow(surface.get(), y), frame.baseAddress() + size_t(y) * rowBytes, rowBytes);
    }
    cairo_surface_mark_dirty(surface.get());
    // The view is held weakly, so a frame arriving after it has gone is dropped.
    if (auto preview = m_preview.lock())
        preview->setImage(os::Image::fromSurface(std::move(surface)));
}

void MoviePreviewPlayer::layOutState(bool share)
{
    m_playButton->setFrame(playButtonFrame(share));
}
