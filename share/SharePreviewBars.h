#pragma once

// The preview state's bars: the top bar with its title and close button,
// and the bottom bar with save, mail and share, each an icon with its
// label. Save copies the picture or movie into the photo album and says
// how it went (a failed save can be tried again); mail hands it to the
// mail program, unaddressed.

#include "share/ShareSequence.h"

#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/Layout.h"

#include <functional>
#include <memory>
#include <string>

class SharePreviewBars {
public:
    struct Actions {
        std::function<void()> close;
        std::function<void()> share;
    };
    // Localisation keys of the save's two messages.
    struct SaveTexts {
        std::string saved;
        std::string notSaved;
    };

    SharePreviewBars(ShareMedia media, SaveTexts texts, Actions actions);

    // Both bars start below the screen and slide in with the preview.
    os::LayoutItem bottomBarItem(double screenHeight);
    os::LayoutItem topBarItem(double screenHeight);
    void setTexts();
    // Where the bars stand: in place for the preview, out to the left for
    // the share form.
    void applyState(bool share);
    // The closing slides both bars down out of the screen.
    void slideOut(double screenHeight);

    void saveButtonPressed();
    void mailButtonPressed();

    const std::shared_ptr<os::Button>& saveBtn() const { return m_saveBtn; }

private:
    ShareMedia m_media;
    SaveTexts m_texts;
    Actions m_actions;
    std::shared_ptr<os::View> m_topbar0;
    std::shared_ptr<os::Label> m_titlePreview;
    std::shared_ptr<os::Button> m_closeButton;
    std::shared_ptr<os::View> m_bottomBar;
    std::shared_ptr<os::Button> m_saveBtn;
    std::shared_ptr<os::Button> m_mailBtn;
    std::shared_ptr<os::Button> m_shareBtn;
    std::shared_ptr<os::Label> m_lblSave;
    std::shared_ptr<os::Label> m_lblMail;
    std::shared_ptr<os::Label> m_lblShare;
};
