#include "share/ZuTMovieViewController.h"

#include "os/core/log.h"
#include "os/graphics/surface.h"

#include <cstring>

ZuTMovieViewController::ZuTMovieViewController(std::string moviePath)
    : m_moviePath(std::move(moviePath))
{
}

ZuTMovieViewController::~ZuTMovieViewController()
{
    if (m_player)
        m_player->pause();
}

void ZuTMovieViewController::viewDidLoad()
{
    SharePreviewScreen::viewDidLoad();
    // A tap on the preview plays it again from the start.
    m_playButton = std::make_shared<os::Button>(m_preview->bounds());
    m_playButton->addAction([this] { playPreview(); });
    m_preview->setUserInteractionEnabled(true);
    m_preview->addSubview(m_playButton);

    std::weak_ptr<os::ViewController> weak = weak_from_this();
    os::MoviePlayer::open(m_moviePath, [weak](std::shared_ptr<os::MoviePlayer> player, const os::Error& error) {
        auto self = std::static_pointer_cast<ZuTMovieViewController>(weak.lock());
        if (!self)
            return;
        if (!player) {
            os::log("cannot open the movie preview: %s", error.description().c_str());
            return;
        }
        self->m_player = std::move(player);
        self->m_player->setFrameSink([weak](const os::PixelBuffer& frame) {
            if (auto screen = std::static_pointer_cast<ZuTMovieViewController>(weak.lock()))
                screen->showFrame(frame);
        });
        self->m_player->play();
    });
}

void ZuTMovieViewController::playPreview()
{
    if (!m_player)
        return;
    m_player->seek(0);
    m_player->play();
}

void ZuTMovieViewController::showFrame(const os::PixelBuffer& frame)
{
    os::Surface surface = os::makeSurface(frame.width(), frame.height());
    if (!surface || !frame.baseAddress())
        return;
    cairo_surface_flush(surface.get());
    const size_t rowBytes = size_t(frame.bytesPerRow());
    for (int y = 0; y < frame.height(); ++y) {
        // Movie frames are opaque, so their colour is already premultiplied.
        std::memcpy(os::surfaceRow(surface.get(), y), frame.baseAddress() + size_t(y) * rowBytes, rowBytes);
    }
    cairo_surface_mark_dirty(surface.get());
    m_preview->setImage(os::Image::fromSurface(std::move(surface)));
}

void ZuTMovieViewController::closeBegan()
{
    if (m_player)
        m_player->pause();
    if (m_delegate)
        m_delegate->ZuTMovieViewControllerClose();
}

void ZuTMovieViewController::closeEnded()
{
    if (m_delegate)
        m_delegate->ZuTMovieViewControllerCloseAndFadeOutDone();
}
