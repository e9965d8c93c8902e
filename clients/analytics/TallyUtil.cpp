/*
 * Serves the client with logging, failure reports, version numbers, backup marks and small screen
 * and text questions. The state shared across threads is three atomics: the two log switches and
 * the cached system version. Failure reports pass through errorLine, which needs both switches on,
 * while debugLog needs only its own. The cached version decides whether a file is marked, and the
 * orientation checks fall back on a fixed upright status bar when no orientation is named.
 */
#include "clients/analytics/TallyUtil.h"

#include "os/core/demangle.h"
#include "os/core/log.h"
#include "os/core/string_format.h"
#include "os/data/backup_mark.h"
#include "os/services/device_info.h"

#include <atomic>
#include <cctype>
#include <charconv>
#include <cstdarg>
#include <typeinfo>

namespace {

std::atomic<bool> debugLogEnabled = false;
std::atomic<bool> showErrorInLogEnabled = false;
// 0 stands for not computed yet, so a version that itself comes to 0 is worked out again on each
// call.
std::atomic<int32_t> systemVersionCache = 0;

// The orientation of the status bar; the application's screen never turns.
enum class StatusBarOrientation { Portrait = 1, PortraitUpsideDown = 2, LandscapeRight = 3, LandscapeLeft = 4 };
// Always upright, so without a named orientation the landscape and upside-down checks answer false
// and getCanvasOrientation() gives "portrait".
StatusBarOrientation statusBarOrientation()
{
    return StatusBarOrientation::Portrait;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // Equal lengths are what allow the loop to index both texts with one counter.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // The casts matter: std::tolower is undefined for negative values, which a plain char can
        // hold.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

bool showsErrors()
{
    return showErrorInLogEnabled && debugLogEnabled;
}

// Each line of the failure report tests both switches again.
void errorLine(const std::string& text)
{
    if (showsErrors())
        os::logText(text);
}

const std::string hyphenLine = "Tally: " + std::string(41, '-');

}

void TallyUtil::setDebugLogEnabled(bool enabled)
{
    debugLogEnabled = enabled;
}

bool TallyUtil::isDebugLogEnabled()
{
    return debugLogEnabled;
}

void TallyUtil::setShowErrorInLogEnabled(bool enabled)
{
    showErrorInLogEnabled = enabled;
}

void TallyUtil::debugLog(const char* format, ...)
{
    // Tested before formatting, so a switched-off line costs no text building; the caller's
    // arguments are evaluated all the same.
    if (!debugLogEnabled)
        return;
    va_list arguments;
    va_start(arguments, format);
    std::string text = os::formatStringV(format, arguments);
    va_end(arguments);
    os::logText(text);
}

void TallyUtil::handleException(const std::exception& exception)
{
    errorLine("Tally: Caught Exception in Tally Analytics Code");
    errorLine(hyphenLine);
    errorLine("Tally: Name:" + exceptionName(exception) + " Reason:" + exception.what());
    // Fills the place where the os::Error report writes the user info, which a C++ exception does
    // not have.
    errorLine("Tally: (null)");
}

void TallyUtil::handleException(const os::Error& error)
{
    errorLine("Tally: Caught Error in Tally Analytics Code");
    errorLine(hyphenLine);
    errorLine("Tally: Code:" + std::to_string(static_cast<int32_t>(error.code)) + " Domain:" + error.domain);
    errorLine("Tally: " + (error.userInfo.isNull() ? std::string("(null)") : error.userInfo.description()));
}

std::string TallyUtil::exceptionName(const std::exception& exception)
{
    // typeid looks through the reference to the object's real type, so a std::runtime_error caught
    // as std::exception is reported under its own name.
    return os::demangle(typeid(exception).name());
}

void TallyUtil::handleException(std::string_view description)
{
    errorLine("Tally: Caught Error in Tally Analytics Code");
    errorLine("Tally: " + std::string(description));
}

int32_t TallyUtil::systemVersionAsInteger(std::string_view version)
{
    int32_t result = 0;
    int32_t factor = 10000;
    size_t start = 0;
    for (int component = 0; component < 3 && start <= version.size(); ++component, factor /= 100) {
        size_t end = version.find('.', start);
        std::string_view text = version.substr(start, end == std::string_view::npos ? end : end - start);
        // Must start at 0, because from_chars leaves it untouched when there are no leading digits
        // or the number does not fit.
        int32_t value = 0;
        // Like a number object reading a text: the leading digits count.
        std::from_chars(text.data(), text.data() + text.size(), value);
        result += value * factor;
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return result;
}

int32_t TallyUtil::getSystemVersionAsAnInteger()
{
    // Threads that arrive together may each compute the version; they store the same number, so no
    // lock is needed.
    if (int32_t cached = systemVersionCache)
        return cached;
    int32_t computed = systemVersionAsInteger(os::deviceSystemVersion());
    systemVersionCache = computed;
    return computed;
}

void TallyUtil::resetSystemVersionCache()
{
    systemVersionCache = 0;
}

bool TallyUtil::addSkipBackupAttributeToItemAtURL(const std::filesystem::path& path)
{
    if (getSystemVersionAsAnInteger() <= 50000)
        return false;
    // Only Done counts as success, so a file system that cannot keep the mark gives false.
    return os::setExcludedFromBackup(path) == os::BackupMarkResult::Done;
}

bool TallyUtil::isIPad()
{
    return false;
}

os::Rect TallyUtil::screenBounds(std::optional<std::string_view> orientation)
{
    double shortSide = isIPad() ? 768 : 320;
    double longSide = isIPad() ? 1024.1 : 480.1;
    if (canvasInLandscape(orientation))
        return {0, 0, longSide, shortSide};
    return {0, 0, shortSide, longSide};
}

bool TallyUtil::canvasInLandscapeRight(std::optional<std::string_view> orientation)
{
    // The status bar is asked only when no orientation is named; a given name is compared alone,
    // and an unknown one matches nothing.
    if (!orientation)
        return statusBarOrientation() == StatusBarOrientation::LandscapeRight;
    return equalsIgnoringCase(*orientation, "landscapeRight");
}

bool TallyUtil::canvasInLandscapeLeft(std::optional<std::string_view> orientation)
{
    if (!orientation)
        return statusBarOrientation() == StatusBarOrientation::LandscapeLeft;
    return equalsIgnoringCase(*orientation, "landscapeLeft");
}

bool TallyUtil::canvasInPortraitUpsideDown(std::optional<std::string_view> orientation)
{
    if (!orientation)
        return statusBarOrientation() == StatusBarOrientation::PortraitUpsideDown;
    return equalsIgnoringCase(*orientation, "portraitUpsideDown");
}

bool TallyUtil::canvasInLandscape(std::optional<std::string_view> orientation)
{
    // False for both portrait directions and for unknown names, which is how screenBounds() comes
    // to the upright size for them.
    return canvasInLandscapeRight(orientation) || canvasInLandscapeLeft(orientation);
}

std::string TallyUtil::getCanvasOrientation()
{
    if (canvasInLandscapeRight())
        return "landscapeRight";
    if (canvasInLandscapeLeft())
        return "landscapeLeft";
    if (canvasInPortraitUpsideDown())
        return "portraitUpsideDown";
    return "portrait";
}

std::optional<double> TallyUtil::convertStrToNum(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    // from_chars accepts a leading minus but not a plus, so the plus is taken off by hand.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    // The fixed format takes no exponent: "1e3" stops at the "e" and is refused by the check for
    // the end below.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    // The whole text has to be used up, so "12px" is no number although it starts with one.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool TallyUtil::addToSet(std::unordered_set<std::string>& set, const std::string& item)
{
    // insert leaves an equal item in place and reports false in the second member.
    return set.insert(item).second;
}
