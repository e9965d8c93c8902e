#pragma once

// The gallery's question before a face is deleted, a part the gallery
// holds: "Delete this face ?" with Cancel and Yes; Yes tells the gallery
// which face to delete. Main thread only.

#include "os/ui/AlertView.h"

#include <functional>
#include <memory>

class GalleryDeletion : public os::AlertViewDelegate {
public:
    // `confirmed` hears the face index the user agreed to delete.
    explicit GalleryDeletion(std::function<void(int index)> confirmed);
    ~GalleryDeletion() override;
    GalleryDeletion(const GalleryDeletion&) = delete;
    GalleryDeletion& operator=(const GalleryDeletion&) = delete;

    // Asks whether face `index` is to be deleted.
    void deleteSelected(int index);
    void alertViewDidDismissWithButtonIndex(os::AlertView& alertView, int buttonIndex) override;

    static constexpr int DeleteAlertTag = 0;

private:
    std::function<void(int)> m_confirmed;
    int m_deleteIndex = -1;
    std::weak_ptr<os::AlertView> m_deleteAlert;
};
