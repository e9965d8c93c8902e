/*
 * Lays out a panel of benefit rows, fills it in for one sibling and one language, and reports the
 * button pressed only after fading out. layout makes the views, then viewDidLoad fills them
 * through initView and starts the fade-in. Both buttons end in fadeOutThen, where m_leaving lets
 * just the first press through.
 */
#include "app/screens/ZuTAppInstallReqViewController.h"

#include "app/kit/screen_style.h"
#include "app/state/shared_state.h"

#include "os/ui/Layout.h"
#include "os/ui/View.h"

#include <utility>

namespace {

// The children's frames count from this corner: the download button at 50, 326 lies at 70, 376 on
// the screen.
const os::Rect kPanel{20, 50, 280, 380};
// The benefit rows, top down, in panel points; rows below a hidden one move
// up into its place.
constexpr double kFirstRowY = 196;
constexpr double kRowStep = 42;

// The two tables below fill these fields by position, so a new field needs its value at the same
// place in both.
struct Texts {
    const char* present;
    const char* item;
    const char* virus;
    const char* coin;
    const char* download;
    const char* promoRuskwell;
    const char* promoQuorvane;
    const char* promoImageRuskwell;
    const char* promoImageQuorvane;
};

constexpr Texts kJapanese = {
    "時間ボーナス追加",
    "特別アイテム",
    "スピリット追加",
    "ボーナスコイン",
    "ダウンロード",
    "「Ruskwell」\nダウンロードで以下の特典をGET!",
    "「Quorvane」\nダウンロードで以下の特典をGET!",
    "rs_promo_jp.png",
    "qv_promo_jp.png",
};

constexpr Texts kEnglish = {
    "Increase hourly bonus",
    "Special item",
    "More spirits",
    "Bonus coins",
    "Download",
    "Get bonuses by downloading\nRuskwell!",
    "Get bonuses by downloading\nQuorvane!",
    "rs_promo_en.png",
    "qv_promo_en.png",
};

// The picture sits 3 points lower than its label's top, which centres its 32 points on the label's
// 38: (38 - 32) / 2.
os::LayoutItem benefitImage(double y, std::shared_ptr<os::ImageView>& image, const char* picture)
{
    return os::layoutItem(image, {34, y + 3, 32, 32}).image(picture).contentMode(os::ContentMode::ScaleAspectFit);
}

os::LayoutItem benefitLabel(double y, std::shared_ptr<os::Label>& label)
{
    return os::layoutItem(label, {78, y, 178, 38})
        .font(os::Font::boldSystemFont(16))
        .textColor(app::style::kBone)
        .shrinkToFit(11);
}

} // namespace

ZuTAppInstallReqViewController::ZuTAppInstallReqViewController(int appIndex)
    : m_appIndex(appIndex)
{
}

os::Layout ZuTAppInstallReqViewController::layout()
{
    double y = kFirstRowY;
    const double present = y;
    // Each step moves y and yields the new top, so the first three rows start at 196, 238 and 280.
    const double item = y += kRowStep;
    const double virus = y += kRowStep;
    return {
        os::layoutItem<os::View>(kPanel)
            .backgroundPattern("bg_panel.png")
            .children({
                os::layoutItem(m_closeButton, {244, 8, 29, 30}).image("x.png").action([this] { closePressed(); }),
                os::layoutItem(m_promoImg, {20, 40, 240, 96}),
                os::layoutItem(m_promoLabel, {14, 142, 252, 46})
                    .font(os::Font::boldSystemFont(15))
                    .textColor(app::style::kBone)
                    .alignment(os::TextAlignment::Center)
                    .lines(2)
                    .shrinkToFit(10),
                benefitImage(present, m_presentImg, "icon_gift.png"),
                benefitLabel(present, m_presentLabel),
                benefitImage(item, m_itemImg, "icon_rs.png"),
                benefitLabel(item, m_itemLabel),
                benefitImage(virus, m_virusImg, "icon_spirit.png"),
                benefitLabel(virus, m_virusLabel),
                benefitImage(virus + kRowStep, m_coinImg, "icon_coin.png"),
                benefitLabel(virus + kRowStep, m_coinLabel),
                os::layoutItem(m_okButton, {50, 326, 180, 40})
                    .backgroundImage("bt_normal_red.png")
                    .font(os::Font::boldSystemFont(17))
                    .titleColor(app::style::kBone)
                    .action([this] { okPressed(); }),
            }),
    };
}

void ZuTAppInstallReqViewController::viewDidLoad()
{
    // This alpha dims the screen beneath for good; the view's own alpha, set next, fades the
    // dimming and the panel together.
    view()->setBackgroundColor(os::Paint(os::Color{0, 0, 0, 0.65}));
    view()->setAlpha(0);
    initView();
    os::View::animate(FadeDuration, [this] { view()->setAlpha(1); });
}

void ZuTAppInstallReqViewController::initView()
{
    // Read once at load, so a later change of isJapanese leaves an open panel as it is.
    const Texts& texts = isJapanese ? kJapanese : kEnglish;
    const bool ruskwell = m_appIndex == 0;
    m_presentLabel->setText(texts.present);
    m_itemLabel->setText(texts.item);
    m_virusLabel->setText(texts.virus);
    m_coinLabel->setText(texts.coin);
    m_okButton->setTitle(texts.download);
    m_promoLabel->setText(ruskwell ? texts.promoRuskwell : texts.promoQuorvane);
    m_promoImg->setImage(os::layoutImage(ruskwell ? texts.promoImageRuskwell : texts.promoImageQuorvane));
    // The layout gives this row icon_rs.png whatever the index; the sibling's own icon replaces it
    // here.
    m_itemImg->setImage(os::layoutImage(ruskwell ? "icon_rs.png" : "icon_qv.png"));

    // With unlimited spirits there is no spirits row: the coin row takes its
    // place.
    m_virusImg->setHidden(isFullEdition);
    m_virusLabel->setHidden(isFullEdition);
    if (isFullEdition) {
        // Hidden views keep their frames, so the spirits row can still lend its place: the coin
        // row moves up 42 points, its label to 280 and its picture to 283.
        m_coinImg->setFrame(m_virusImg->frame());
        m_coinLabel->setFrame(m_virusLabel->frame());
    }
}

void ZuTAppInstallReqViewController::okPressed()
{
    // m_delegate is read when the fade ends, so a delegate cleared during the fade hears nothing.
    fadeOutThen([this] {
        if (m_delegate)
            m_delegate->ZuTAppInstallReqOK(m_appIndex);
    });
}

void ZuTAppInstallReqViewController::closePressed()
{
    fadeOutThen([this] {
        if (m_delegate)
            m_delegate->ZuTAppInstallReqClose();
    });
}

void ZuTAppInstallReqViewController::fadeOutThen(std::function<void()> next)
{
    // The flag is not reset anywhere: a panel gives one answer, and showing the request again
    // takes a new controller.
    if (m_leaving)
        return;
    m_leaving = true;
    // next uses the raw this, so it runs only if the controller still exists after the fade. The
    // weak pointer doesn't keep it alive, and it needs a controller owned by a shared_ptr: for any
    // other it is empty and next would not run.
    std::weak_ptr<os::ViewController> weak = weak_from_this();
    os::View::animate(
        FadeDuration, [this] { view()->setAlpha(0); },
        [weak, next = std::move(next)] {
            if (weak.lock())
                next();
        });
}
