#pragma once

#include "app/state/ZuTCommonParts.h"

namespace app {

// A part's link to the shared store object (not owned: it lives for the
// process): the part makes itself the store's delegate while it waits for
// an answer, and the link takes that delegation back when it is pointed at
// another store object or goes, so that no late answer reaches a part that
// is gone. Another part's delegation is left alone. Main thread.
class StoreLink {
public:
    StoreLink(ZuTCommonPartsDelegate& listener, ZuTCommonParts* commonParts)
        : m_listener(listener)
        , m_commonParts(commonParts)
    {
    }
    ~StoreLink() { resign(); }
    StoreLink(const StoreLink&) = delete;
    StoreLink& operator=(const StoreLink&) = delete;

    ZuTCommonParts* commonParts() const { return m_commonParts; }
    void setCommonParts(ZuTCommonParts* commonParts);

    // Makes the listener the store's delegate; null without a store object.
    StoreSide* listen();
    // No store message reaches the listener after this.
    void resign();

private:
    ZuTCommonPartsDelegate& m_listener;
    ZuTCommonParts* m_commonParts;
};

}
