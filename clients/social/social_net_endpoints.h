#pragma once

#include "os/services/settings.h"

#include <string_view>

namespace social_net {

// The network's endpoints, as base URLs (ending in "/"): the Graph
// interface ("https://graph.host/"), the REST interface
// ("https://api.host/method/"), the mobile dialogs
// ("https://m.host/dialog/") and the login site whose cookies logout
// removes ("http://login.host/").
constexpr os::ServiceSetting GraphURLSetting{"socialGraphURL", "VESPERINE_SOCIAL_GRAPH_URL"};
constexpr os::ServiceSetting RestURLSetting{"socialRestURL", "VESPERINE_SOCIAL_REST_URL"};
constexpr os::ServiceSetting DialogURLSetting{"socialDialogURL", "VESPERINE_SOCIAL_DIALOG_URL"};
constexpr os::ServiceSetting LoginURLSetting{"socialLoginURL", "VESPERINE_SOCIAL_LOGIN_URL"};

// The dialog action of a login, appended to the dialogs' base URL.
constexpr std::string_view LoginAction = "oauth";
// Where the dialogs and the in-application login send their answer.
constexpr std::string_view DialogRedirect = "snconnect://success";
// The network's own application's URL scheme ("2" follows with a suffix).
constexpr std::string_view AppScheme = "snauth";

}
