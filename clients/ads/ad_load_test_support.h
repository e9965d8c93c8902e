#pragma once

// Shared by the tests of ad loads: the ad server's core script as the
// loopback server serves it, and what it asked the server.

#include "clients/ads/AdkMacros.h"

#include "os/core/percent_escape.h"
#include "tests/support/LoopbackServer.h"

#include <string_view>
#include <vector>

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

// A core script for mediation: the application's request is answered as a
// mediation request for /ad; a request made under mediation (extras "gw")
// gets the plain ad /ad2. The parameters travel as JSON in "p".
inline constexpr std::string_view MediatingCoreScript = R"(
function ADK_buildAdURL(p) {
  var inner = p.extras && p.extras.gw == '1';
  var ad = location.origin + (inner ? '/ad2' : '/ad') + '?p=' + encodeURIComponent(JSON.stringify(p));
  var frame = document.createElement('iframe');
  frame.src = 'amsg://core/loadAdURL?request_id=' + p.request_id + (inner ? '' : '&type=gwhirl') +
    '&url=' + encodeURIComponent(ad);
  document.documentElement.appendChild(frame);
}
function ADK_getSdkConstants() {}
)";

// The requests the server heard for `path`, oldest first.
inline std::vector<test_support::RecordedRequest> requestsTo(
    const test_support::LoopbackServer& server, std::string_view path)
{
    std::vector<test_support::RecordedRequest> found;
    for (const auto& request : server.requests()) {
        if (request.path() == path)
            found.push_back(request);
    }
    return found;
}

// The core script's parameters ("p") of a recorded ad request.
inline os::Dictionary adParameters(const test_support::RecordedRequest& request)
{
    std::string query = request.query();
    size_t start = query.find("p=") + 2;
    std::string json = os::removePercentEscapes(query.substr(start, query.find('&', start) - start));
    return AdkMacros::readJsonIntoDictionary(json).value_or(os::Dictionary());
}

}
