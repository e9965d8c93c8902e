#pragma once

// One recipient row of the recipients page (299 x 37): the name and the
// address, a mark button on the right (marked rows receive the share
// mail) and a delete button that editing slides in from the left, pushing
// the mark button out past the row's right edge. The page clips the row.

#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/TextField.h"
#include "os/ui/View.h"

#include <memory>
#include <string>

class ZuTMailItemViewDelegate {
public:
    virtual ~ZuTMailItemViewDelegate() = default;
    // The row's delete button was pressed; `tag` is the row's tag.
    virtual void ZuTMailItemViewDeleteRequest(int tag) = 0;
    // The user marked or unmarked the row.
    virtual void ZuTMailItemViewCheckChanged(int tag, bool checked) { (void)tag, (void)checked; }
};

class ZuTMailItemView : public os::View {
public:
    static constexpr double EditShift = 49.9;

    ZuTMailItemView(os::Rect frame, const std::string& name, const std::string& address);

    ZuTMailItemViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(ZuTMailItemViewDelegate* delegate) { m_delegate = delegate; }

    bool isEffective() const { return m_checkState == 1; }
    // Shows the row marked or not, without telling the delegate.
    void setChecked(bool checked);
    int editState() const { return m_editState; }
    const std::string& name() const { return m_nameTxt->text(); }
    const std::string& address() const { return m_addressTxt->text(); }

    // The two layouts, set at once (no animation).
    void changeStateToEdit();
    void changeStateToNormal();

    void checkButtonPressed();
    void deleteButtonPressed();

    const std::shared_ptr<os::Button>& checkEffectiveButton() const { return m_checkEffectiveButton; }
    const std::shared_ptr<os::Button>& checkDeleteButton() const { return m_checkDeleteButton; }

private:
    void applyFrames(double shift);

    ZuTMailItemViewDelegate* m_delegate = nullptr;
    std::shared_ptr<os::ImageView> m_bgView;
    std::shared_ptr<os::TextField> m_nameTxt;
    std::shared_ptr<os::TextField> m_addressTxt;
    std::shared_ptr<os::Button> m_checkEffectiveButton;
    std::shared_ptr<os::Button> m_checkDeleteButton;
    int m_editState = 0;
    int m_checkState = 0;
};
