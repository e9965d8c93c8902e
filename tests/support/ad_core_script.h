#pragma once

#include <string_view>

namespace test_support {

// Our own core script for the banner ad's loopback ad server: it builds the
// ad URL /ad?p=<the parameters as JSON> on the hidden page's own host and
// answers through the script bridge's "amsg" messages.
inline constexpr std::string_view BannerCoreScript = R"(
function ADK_buildAdURL(p) {
  var ad = location.origin + '/ad?p=' + encodeURIComponent(JSON.stringify(p));
  var frame = document.createElement('iframe');
  frame.src = 'amsg://core/loadAdURL?request_id=' + p.request_id + '&url=' + encodeURIComponent(ad);
  document.documentElement.appendChild(frame);
}
function ADK_getSdkConstants() {}
)";

} // namespace test_support
