/*
 * Stacks two centred labels as one block in the middle of the view, measuring them again at each
 * layout. The labels hold the only copy of the texts, so the getters read them back from there.
 */
#include "os/web/WebPageNotice.h"

#include "os/ui/Label.h"

#include <algorithm>

namespace os {

namespace {

constexpr Color kBackground{0.95, 0.95, 0.95, 1};
constexpr Color kTitleColor{0.2, 0.2, 0.2, 1};
constexpr Color kDetailColor{0.4, 0.4, 0.4, 1};
constexpr double kGap = 10;

std::shared_ptr<Label> noticeLabel(std::string text, Font font, Color color)
{
    auto label = std::make_shared<Label>();
    label->setText(std::move(text));
    label->setFont(font);
    label->setTextColor(color);
    label->setTextAlignment(TextAlignment::Center);
    label->setNumberOfLines(0);
    return label;
}

} // namespace

WebPageNotice::WebPageNotice(std::string title, std::string detail)
    : m_title(noticeLabel(std::move(title), Font::boldSystemFont(15), kTitleColor))
    , m_detail(noticeLabel(std::move(detail), Font::systemFont(13), kDetailColor))
{
    setBackgroundColor(kBackground);
    setUserInteractionEnabled(true);
    addSubview(m_title);
    addSubview(m_detail);
}

std::string WebPageNotice::title() const
{
    return m_title->text();
}

std::string WebPageNotice::detail() const
{
    return m_detail->text();
}

void WebPageNotice::layoutSubviews()
{
    // A view narrower than both margins gives width 0, not a negative one.
    const double width = std::max(0.0, bounds().width() - 2 * Margin);
    const Size title = m_title->sizeThatFits({width, 0});
    // An empty detail counts as no height, which also drops the gap from the block.
    const Size detail = m_detail->text().empty() ? Size{} : m_detail->sizeThatFits({width, 0});
    const double height = title.height + (detail.height > 0 ? kGap + detail.height : 0);
    // In a view 200 high, a title of 20 and a detail of 40 make a block of 70 with the gap,
    // starting at 65. A block too tall for the view starts at the margin and runs past the bottom.
    const double top = std::max(Margin, (bounds().height() - height) / 2);
    m_title->setFrame({Margin, top, width, title.height});
    m_detail->setFrame({Margin, top + title.height + kGap, width, detail.height});
}

} // namespace os
