#pragma once

#include "os/core/Error.h"
#include "os/graphics/Geometry.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

// Shared services of the usage-analytics client: its two log switches, the
// report of a failure caught inside the client, the system version as one
// integer, the do-not-back-up mark, and the screen questions of the report.
class TallyUtil {
public:
    // The debug-log switch (off at start): every diagnostic line of the
    // client is written only while it is on.
    static void setDebugLogEnabled(bool enabled);
    static bool isDebugLogEnabled();
    // The show-error-in-log switch (off at start): handleException writes
    // only while both switches are on.
    static void setShowErrorInLogEnabled(bool enabled);

    // Writes the printf-formatted line when the debug-log switch is on;
    // nothing otherwise.
    static void debugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // The report of a failure caught inside the client (an exception, an
    // error, or anything else described by a text). Never rethrows.
    static void handleException(const std::exception& exception);
    static void handleException(const os::Error& error);
    static void handleException(std::string_view description);
    // Runs `work` so that no exception leaves it: one that is thrown goes
    // to handleException.
    template<typename Work>
    static void guarded(Work&& work)
    {
        try {
            work();
        } catch (const std::exception& exception) {
            handleException(exception);
        } catch (...) {
            handleException("an exception of unknown type");
        }
    }
    // The exception's type name, readable ("std::runtime_error").
    static std::string exceptionName(const std::exception& exception);

    // The system version (deviceSystemVersion) as major x 10000 + minor x 100
    // + patch, computed once per process; a component that is no number
    // counts as 0 and a fourth one is ignored.
    static int32_t getSystemVersionAsAnInteger();
    static int32_t systemVersionAsInteger(std::string_view version);
    // Forgets the computed version (tests that change the system version).
    static void resetSystemVersionCache();

    // On a system above 5.0.0 (version integer above 50000) marks the file
    // as excluded from backups and answers whether that worked; on older
    // systems answers false and leaves the file alone.
    static bool addSkipBackupAttributeToItemAtURL(const std::filesystem::path& path);

    // Whether the device is a tablet (never: the application's screen is a
    // phone's 320 x 480 points).
    static bool isIPad();

    // The canvas for the current orientation, or for the named one
    // ("landscapeRight", "landscapeLeft", "portraitUpsideDown", any case; an
    // unknown name is portrait): 320 x 480.1 upright, 480.1 x 320 on its
    // side (768 x 1024.1 on a tablet).
    static os::Rect screenBounds(std::optional<std::string_view> orientation = std::nullopt);
    static bool canvasInLandscapeRight(std::optional<std::string_view> orientation = std::nullopt);
    static bool canvasInLandscapeLeft(std::optional<std::string_view> orientation = std::nullopt);
    static bool canvasInPortraitUpsideDown(std::optional<std::string_view> orientation = std::nullopt);
    static bool canvasInLandscape(std::optional<std::string_view> orientation = std::nullopt);
    // "landscapeRight", "landscapeLeft", "portraitUpsideDown" or "portrait".
    static std::string getCanvasOrientation();

    // The number a decimal text spells (surrounding blanks allowed), or
    // nullopt when the text is no number.
    static std::optional<double> convertStrToNum(std::string_view text);
    // Adds `item` unless the set holds it; answers whether it was added.
    static bool addToSet(std::unordered_set<std::string>& set, const std::string& item);
};
