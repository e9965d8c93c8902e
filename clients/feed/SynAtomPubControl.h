#pragma once

#include "clients/feed/SynAtomElements.h"

// app:control, the publishing control with its draft flag.
class SynAtomPubControl : public SynObject {
    SYN_CLASS(SynAtomPubControl)
public:
    // A new control whose namespaces declare "app".
    static std::shared_ptr<SynAtomPubControl> atomPubControl();
    static std::shared_ptr<SynAtomPubControl> atomPubControlWithIsDraft(bool isDraft);

    // YES only for a draft child whose text is "yes" (any letter case).
    bool isDraft() const;
    // YES stores a draft child "yes"; NO removes it.
    void setIsDraft(bool isDraft);
};
