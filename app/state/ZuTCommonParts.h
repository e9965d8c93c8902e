#pragma once

// The application's shared state, held for the life of the process, as one
// facade over its parts: the item catalog with its prices and the face-part
// selections (app::ItemCatalog), the saved-face table and the sample face
// (app::SavedFaces), coins, spirits, bonus clocks and one-time flags
// (app::Wallet), the sibling applications (app::SiblingApps) and the store
// side (app::StoreSide, one instance, the payment queue's observer), plus a
// few helpers the screens share. Every part's functions are called through
// this class (app::Wallet::getCoinsAmount()); the process-wide variables
// are in app/state/shared_state.h.

#include "app/state/ItemCatalog.h"
#include "app/state/SavedFaces.h"
#include "app/state/SiblingApps.h"
#include "app/state/StoreSide.h"
#include "app/state/Wallet.h"
#include "app/state/shared_state.h"
#include "os/graphics/Geometry.h"
#include "os/ui/View.h"

#include <optional>
#include <string>
#include <string_view>

class ZuTCommonParts {
public:
    // The store side: products, purchases and restores, and their delegate.
    app::StoreSide& store() { return m_store; }

    static void initVoices();
    // The screens' common background: the tiled bundle image "bg.jpg".
    static void setViewBackground(os::View& view);
    static void checkSystemVersion();
    static bool SystemIsOver5();
    static std::optional<std::string> resourcePathOfOfExtension(std::string_view name, std::string_view extension);
    static std::optional<std::string> resourcePathOfOfExtensionInDirectory(
        std::string_view name, std::string_view extension, std::string_view directory);
    static std::string stringWithInt(int value);
    static int intWithString(std::string_view text);
    static std::string stringWithBOOL(int value);
    static bool BOOLWithString(std::string_view text);
    // Gesture geometry; touch positions at the previous event first.
    static void moveValueAtMoveS(os::Point before, os::Point after, float move[2]);
    static void moveValueAtMoveD(
        os::Point before1, os::Point before2, os::Point after1, os::Point after2, float move[2]);
    static float zoomValueAtMove(os::Point before1, os::Point before2, os::Point after1, os::Point after2);
    static float angleBetweenLinesInRadians(
        os::Point lineAStart, os::Point lineAEnd, os::Point lineBStart, os::Point lineBEnd);

    // Tests: forgets every process-wide value and cache of the shared state,
    // as at the start of a process (the files stay).
    static void forgetSharedState();

private:
    app::StoreSide m_store;
};
