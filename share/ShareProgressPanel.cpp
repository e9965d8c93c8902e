/*
 * Lays a centred box over a dimmed full-screen view and switches the box between two looks.
 * showStep gives the waiting look, with a text and a turning spinner, and setProgress the measured
 * look, with a bar and a percentage. Both act on the views the constructor made, and m_progress
 * records which look is current: empty while waiting, a fraction once measured.
 */
#include "share/ShareProgressPanel.h"

#include "app/kit/screen_layout.h"
#include "app/kit/screen_style.h"
#include "os/data/Localization.h"

#include <algorithm>
#include <cmath>

ShareProgressPanel::ShareProgressPanel(std::function<void()> stop)
    : os::View({0, 0, 320, 480})
{
    setBackgroundColor(os::Color{0, 0, 0, 0.55});
    setUserInteractionEnabled(true);
    // Children are placed relative to the box: the spinner's left edge at 120 plus half its width
    // of 20 gives 130, the middle of a box 260 wide.
    const os::LayoutItem layout = os::layoutItem<os::View>({30, 170, 260, 132})
                                      .background(os::Color{0.13, 0.04, 0.04, 0.96})
                                      .children({
                                          os::layoutItem(m_text, {12, 10, 236, 44})
                                              .font(os::Font::boldSystemFont(15))
                                              .textColor(app::style::kBone)
                                              .alignment(os::TextAlignment::Center)
                                              .lines(2),
                                          os::layoutItem(m_bar, {20, 62, 220, 9}).hidden(),
                                          os::layoutItem(m_percent, {20, 72, 220, 16})
                                              .font(os::Font::systemFont(12))
                                              .textColor(app::style::kOldBone)
                                              .alignment(os::TextAlignment::Center)
                                              .hidden(),
                                          app::barButton(m_stop, {90, 94, 80, 30}, std::move(stop)),
                                      });
    auto box = layout.build();
    addSubview(box);
    m_spinner = std::make_shared<os::ActivityIndicatorView>(os::ActivityIndicatorStyle::White);
    m_spinner->setFrame({120, 62, 20, 20});
    box->addSubview(m_spinner);
    m_stop->setTitle(os::localizedString("share stop"));
}

void ShareProgressPanel::showStep(const std::string& text)
{
    m_text->setText(text);
    // Emptied so that progress() doesn't report the previous step's fraction.
    m_progress.reset();
    m_bar->setHidden(true);
    m_percent->setHidden(true);
    m_spinner->startAnimating();
}

void ShareProgressPanel::setProgress(double fraction)
{
    // Out-of-range input is pulled to the nearest end, so 1.2 shows as a full bar and "100 %".
    fraction = std::clamp(fraction, 0.0, 1.0);
    m_progress = fraction;
    m_spinner->stopAnimating();
    m_bar->setHidden(false);
    m_bar->setProgress(fraction);
    m_percent->setHidden(false);
    // Rounded to the nearest whole number: 0.456 reads "46 %", and 0.996 already reads "100 %".
    m_percent->setText(std::to_string(int(std::lround(fraction * 100))) + " %");
}
