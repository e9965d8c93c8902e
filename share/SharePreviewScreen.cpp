#include "share/SharePreviewScreen.h"

os::Layout SharePreviewScreen::layout()
{
    const os::Rect frame = previewFrame();
    return {
        os::layoutItem(m_panel, {frame.x() - 6, frame.y() - 6, frame.width() + 12, frame.height() + 12})
            .background(os::Color{0.12, 0.02, 0.02, 1})
            .children({
                os::layoutItem(m_preview, {6, 6, frame.width(), frame.height()})
                    .contentMode(os::ContentMode::ScaleAspectFit),
            }),
        os::layoutItem(m_closeButton, {frame.maxX() - 18, frame.y() - 16, 34, 34}).image("x.png").action([this] {
            closePressed();
        }),
    };
}

void SharePreviewScreen::viewDidLoad()
{
    view()->setBackgroundColor(os::Color{0, 0, 0, 0.6});
}

void SharePreviewScreen::closePressed()
{
    if (m_closing)
        return;
    m_closing = true;
    closeBegan();
    m_closeButton->setEnabled(false);
    os::View::animate(
        kCloseDuration,
        [this] {
            for (const auto& part : {m_panel, std::static_pointer_cast<os::View>(m_closeButton)}) {
                os::Rect frame = part->frame();
                part->setFrame({frame.x(), frame.y() + 480, frame.width(), frame.height()});
            }
            view()->setBackgroundColor(os::Color{0, 0, 0, 0});
        },
        [this] { closeEnded(); });
}
