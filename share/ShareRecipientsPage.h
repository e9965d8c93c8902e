#pragma once

// The recipients page of a share screen: slides in over the screen from
// the right, lists the recipients of its settings as rows the user marks
// (the marked rows receive the share mail; the marks are kept in the
// settings, so they hold on later screens too), adds recipients from the
// address book or typed in, and deletes them in editing mode. Built on first
// opening and kept for the screen's life; every change of the list is
// written to the settings file at once.

#include "share/RecipientRows.h"
#include "share/RecipientSources.h"
#include "share/ShareSettings.h"
#include "share/ZuTMailItemView.h"

#include "os/ui/AlertView.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/ViewController.h"

#include <memory>
#include <string>
#include <vector>

class ShareRecipientsPage : public ZuTMailItemViewDelegate, public os::AlertViewDelegate {
public:
    static constexpr double SlideDuration = 0.3;

    enum AlertTag { NoEmailAlert = 2, DuplicateAlert = 3, DeleteAlert = 4, RefusedAlert = 5 };

    // `screen` is the share screen whose view the page slides over; both it
    // and `settings` outlive the page.
    ShareRecipientsPage(os::ViewController& screen, ShareSettings& settings);
    ~ShareRecipientsPage() override;

    // The form's mail setting button: builds the page the first time, then
    // slides it in.
    void mailSettingPressed();
    // Back: leaves editing mode, slides the page out.
    void mailSettingTopBarButton1Pressed();
    // Edit / Done.
    void mailSettingTopBarButton2Pressed();
    // The new address button: where the recipient comes from (not while
    // editing).
    void newAddressButtonPressed();
    // Adds a recipient unless refused (alert tag 5) or a duplicate (tag 3).
    bool addEmailItem(const std::string& firstName, const std::string& lastName, const std::string& address);
    void removeEmailItem();

    // The addresses of the marked rows in row order.
    std::vector<std::string> markedAddresses() const;

    bool isBuilt() const { return m_mailSettingView != nullptr; }
    const std::shared_ptr<os::View>& mailSettingView() const { return m_mailSettingView; }
    const RecipientRows& rows() const { return m_rows; }
    const std::shared_ptr<os::Button>& newAddressButton() const { return m_newAddressButton; }
    RecipientSources& sources() { return m_sources; }
    int mailEditMode() const { return m_mailEditMode; }

    void ZuTMailItemViewDeleteRequest(int tag) override;
    void ZuTMailItemViewCheckChanged(int tag, bool checked) override;
    void alertViewDidDismissWithButtonIndex(os::AlertView& alertView, int buttonIndex) override;

private:
    void build();
    void addRow(const MailRecipientList::Entry& entry);
    void showAlert(
        const std::string& message, int tag, const std::string& cancel = {}, std::vector<std::string> others = {});

    os::ViewController& m_screen;
    ShareSettings& m_settings;
    std::shared_ptr<os::View> m_mailSettingView;
    std::shared_ptr<os::Button> m_newAddressButton;
    std::shared_ptr<os::BarButtonItem> m_mailEditButtonRef;
    RecipientRows m_rows;
    RecipientSources m_sources;
    std::vector<std::weak_ptr<os::AlertView>> m_alerts;
    int m_mailEditMode = 0;
    int m_mailItemIndexToDelete = -1;
};
