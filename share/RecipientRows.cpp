/*
 * Keeps a column of recipient rows in a scroll view, where a row's tag, its place in m_items and
 * its vertical position always agree. add() extends the column at m_currentY, and remove() has
 * layOut() number and place what is left again.
 */
#include "share/RecipientRows.h"

namespace {

// Leaves 105 points beyond the last step: two rows give 41 * 2 + 105 = 187.
double contentHeight(size_t count)
{
    return RecipientRows::Step * static_cast<double>(count) + 105;
}

}

RecipientRows::RecipientRows()
    : m_scrollView(std::make_shared<os::ScrollView>(os::Rect{10.5, 105, Width, 355}))
{
    m_scrollView->setClipsToBounds(true);
    m_scrollView->setBounces(true);
    m_scrollView->setAlwaysBounceVertical(true);
    m_scrollView->setAlwaysBounceHorizontal(false);
}

RecipientRows::~RecipientRows()
{
    // Rows are shared through items() and may outlive this object, so they must stop calling the
    // delegate.
    for (const auto& row : m_items)
        row->setDelegate(nullptr);
}

const ZuTMailItemView* RecipientRows::row(int tag) const
{
    if (tag < 0 || static_cast<size_t>(tag) >= m_items.size())
        return nullptr;
    return m_items[static_cast<size_t>(tag)].get();
}

void RecipientRows::add(
    const MailRecipientList::Entry& entry, bool marked, bool editing, ZuTMailItemViewDelegate* delegate)
{
    auto row = std::make_shared<ZuTMailItemView>(os::Rect{0, m_currentY, Width, Height}, entry.name, entry.address);
    // The size before the push is the new row's index: the third row gets tag 2 at y 82.
    row->setTag(static_cast<int>(m_items.size()));
    row->setDelegate(delegate);
    row->setChecked(marked);
    if (editing)
        row->changeStateToEdit();
    m_scrollView->addSubview(row);
    m_items.push_back(row);
    m_currentY += Step;
    m_scrollView->setContentSize({Width, contentHeight(m_items.size())});
}

void RecipientRows::setEditing(bool editing)
{
    for (const auto& row : m_items) {
        if (editing)
            row->changeStateToEdit();
        else
            row->changeStateToNormal();
    }
}

void RecipientRows::remove(size_t index)
{
    if (index >= m_items.size())
        return;
    m_items[index]->setDelegate(nullptr);
    m_items[index]->removeFromSuperview();
    m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(index));
    layOut();
}

void RecipientRows::layOut()
{
    // Starts again from the top. With the first of three rows removed, the others get tags 0 and 1
    // at y 0 and 41, and m_currentY ends at 82, ready for add().
    m_currentY = 0;
    for (size_t i = 0; i < m_items.size(); ++i) {
        os::Rect frame = m_items[i]->frame();
        frame.origin.y = m_currentY;
        m_items[i]->setFrame(frame);
        m_items[i]->setTag(static_cast<int>(i));
        m_currentY += Step;
    }
    m_scrollView->setContentSize({Width, contentHeight(m_items.size())});
}
