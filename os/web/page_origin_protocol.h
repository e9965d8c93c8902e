#pragma once

// What the application process and the web-process extension agree on for
// navigations to schemes the engine never loads (WebView::
// setOtherSchemesOnlyFromPageOrigin): the application sends the page this
// message with the URL as a string, and the extension answers it with a
// boolean, whether the page's own origin may have made the navigation.

namespace os {

inline constexpr char PageOriginCheckMessage[] = "page-origin-check";

}
