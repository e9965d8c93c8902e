#pragma once

// Shared by the tests of ad loads: the ad server's core script as the
// loopback server serves it.

#include <string_view>

namespace ads_test {

// Our own core script: the ad URL is /ad on the page's host (or on the
// request's extra "adhost") with the slot and every parameter as JSON in
// "p"; the request's extra "answer" is added to the reply ("type=gwhirl",
// "errors=..."); with the extra "silent" it never answers.
inline constexpr std::string_view CoreScript = R"(
function ADK_answer(url) {
  var frame = document.createElement('iframe');
  frame.src = url;
  document.documentElement.appendChild(frame);
}
function ADK_buildAdURL(p) {
  var x = p.extras || {};
  if (x.silent) return;
  var extra = x.answer ? '&' + x.answer : '';
  var ad = (x.adhost || location.origin) + '/ad?slotname=' + p.slotname + '&p=' + encodeURIComponent(JSON.stringify(p));
  ADK_answer('amsg://core/loadAdURL?request_id=' + p.request_id + extra + '&url=' + encodeURIComponent(ad));
}
function ADK_getSdkConstants() {}
)";

}
