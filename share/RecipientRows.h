#pragma once

#include "share/MailRecipientList.h"
#include "share/ZuTMailItemView.h"

#include "os/ui/ScrollView.h"

#include <memory>
#include <vector>

// The rows of the recipients page in their scroll view: a row a recipient,
// one step apart from the top, each tagged with its index.
class RecipientRows {
public:
    static constexpr double Width = 299;
    static constexpr double Height = 37;
    static constexpr double Step = 41;

    RecipientRows();
    ~RecipientRows();
    RecipientRows(const RecipientRows&) = delete;
    RecipientRows& operator=(const RecipientRows&) = delete;

    const std::shared_ptr<os::ScrollView>& scrollView() const { return m_scrollView; }
    const std::vector<std::shared_ptr<ZuTMailItemView>>& items() const { return m_items; }
    // Where the next row goes.
    double currentY() const { return m_currentY; }
    // The row tagged `tag`; none when no row has it.
    const ZuTMailItemView* row(int tag) const;

    // Adds a row below the others; `delegate` hears its check and delete.
    void add(const MailRecipientList::Entry& entry, bool marked, bool editing, ZuTMailItemViewDelegate* delegate);
    void setEditing(bool editing);
    // Takes out the row at `index` and moves the ones below it up.
    void remove(size_t index);

private:
    void layOut();

    std::shared_ptr<os::ScrollView> m_scrollView;
    std::vector<std::shared_ptr<ZuTMailItemView>> m_items;
    double m_currentY = 0;
};
