#pragma once

// The sibling applications as the home and info screens show them: each an
// icon button with its name, a mark when it is installed and a "get" badge
// when it is not; a press opens the application, or its store page. Also
// the maker's web pages. The addresses belong to this deployment.

#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Layout.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace app {

inline constexpr std::string_view kRuskwellStorePage = "https://vesperine.example/apps/ruskwell";
inline constexpr std::string_view kQuorvaneStorePage = "https://vesperine.example/apps/quorvane";
inline constexpr std::string_view kTolvaricStorePage = "https://vesperine.example/apps/tolvaric";
inline constexpr std::string_view kSocialNetworkPage = "https://social.vesperine.example/vesperine";
inline constexpr std::string_view kMicroblogPage = "https://microblog.vesperine.example/vesperine";

// From siblingAppInstalled; Ruskwell counts its Lite edition.
bool ruskwellInstalled();
bool quorvaneInstalled();
bool tolvaricInstalled();

// The application when installed (Ruskwell: the full edition, else the
// Lite one), else its store page.
void openRuskwell();
void openQuorvane();
void openTolvaric();

// A 57 x 57 icon button at `origin` with the name below it (`name` empty:
// none), the installed mark over its top-right corner and the get badge
// over its top edge.
os::LayoutItem siblingIcon(os::Point origin, const std::string& icon, const std::string& name,
    std::shared_ptr<os::Button>& button, std::shared_ptr<os::ImageView>& installedMark,
    std::shared_ptr<os::ImageView>& getBadge, std::function<void()> press);

// Shows the installed mark exactly when the sibling is installed, the get
// badge exactly when the mark is hidden.
void showSiblingMarks(os::View& installedMark, os::View& getBadge, bool installed);

}
