/*
 * Builds one row from a background, two read-only texts and two image buttons, and switches it
 * between a normal and an edit layout by moving the four items in front of the background
 * sideways. The button actions come back to this view, which changes its own mark but leaves
 * deletion to the delegate. Both reports identify the row by its tag, so the owner must give rows
 * distinct tags to tell them apart.
 */
#include "share/ZuTMailItemView.h"

#include "app/kit/screen_style.h"
#include "os/graphics/Image.h"

namespace {

// Normal frames; each edit frame is its normal frame moved right by
// ZuTMailItemView::EditShift.
const os::Rect NameRect{12, 12, 104.65, 33};
// Ends at 128.65 + 140.53 = 269.18, slightly past the mark button's left edge at 261.1; the button
// is added later and so lies on top there.
const os::Rect AddressRect{128.65, 12, 140.53, 33};
const os::Rect EffectiveButtonRect{261.1, 5.55, 25.9, 25.9};
// Normally ends at -37.9 + 25.9 = -12, wholly left of the row. The edit shift brings it to -37.9 +
// 49.9 = 12, the inset the name has in the normal layout.
const os::Rect DeleteButtonRect{-37.9, 5.55, 25.9, 25.9};

os::Rect shifted(os::Rect rect, double shift)
{
    rect.origin.x += shift;
    return rect;
}

std::shared_ptr<os::TextField> rowText(os::Rect frame, const std::string& text)
{
    auto field = std::make_shared<os::TextField>(frame);
    field->setFont(os::Font::systemFont(13));
    field->setTextColor(app::style::kBone);
    field->setText(text);
    field->setUserInteractionEnabled(false);
    return field;
}

}

ZuTMailItemView::ZuTMailItemView(os::Rect frame, const std::string& name, const std::string& address)
    : os::View(frame)
{
    m_bgView = std::make_shared<os::ImageView>(os::Rect{0, 0, 299, 37});
    m_bgView->setImage(os::Image::named("bg_row.png"));
    m_checkDeleteButton = std::make_shared<os::Button>(DeleteButtonRect);
    m_checkDeleteButton->setImage(os::Image::named("chk_delete.png"));
    m_checkDeleteButton->addAction([this] { deleteButtonPressed(); });
    m_nameTxt = rowText(NameRect, name);
    m_addressTxt = rowText(AddressRect, address);
    m_checkEffectiveButton = std::make_shared<os::Button>(EffectiveButtonRect);
    m_checkEffectiveButton->setImage(os::Image::named("chk_unchecked.png"));
    m_checkEffectiveButton->addAction([this] { checkButtonPressed(); });

    addSubview(m_bgView);
    addSubview(m_checkDeleteButton);
    addSubview(m_nameTxt);
    addSubview(m_addressTxt);
    addSubview(m_checkEffectiveButton);
}

// Works from the constant normal frames, not the current ones, so repeated calls with the same
// shift do not add up and 0 restores the normal layout exactly.
void ZuTMailItemView::applyFrames(double shift)
{
    m_nameTxt->setFrame(shifted(NameRect, shift));
    m_addressTxt->setFrame(shifted(AddressRect, shift));
    m_checkEffectiveButton->setFrame(shifted(EffectiveButtonRect, shift));
    m_checkDeleteButton->setFrame(shifted(DeleteButtonRect, shift));
}

void ZuTMailItemView::changeStateToEdit()
{
    applyFrames(EditShift);
}

void ZuTMailItemView::changeStateToNormal()
{
    applyFrames(0);
}

void ZuTMailItemView::checkButtonPressed()
{
    // The state is flipped before the delegate is told, so isEffective() already gives the new
    // value: an unmarked row goes from 0 to 1 and reports true.
    setChecked(m_checkState != 1);
    if (m_delegate)
        m_delegate->ZuTMailItemViewCheckChanged(tag(), isEffective());
}

void ZuTMailItemView::setChecked(bool checked)
{
    m_checkState = checked ? 1 : 0;
    m_checkEffectiveButton->setImage(os::Image::named(checked ? "chk_checked.png" : "chk_unchecked.png"));
}

void ZuTMailItemView::deleteButtonPressed()
{
    if (m_delegate)
        m_delegate->ZuTMailItemViewDeleteRequest(tag());
}
