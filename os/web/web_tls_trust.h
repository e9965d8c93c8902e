#pragma once

// Web pages trust the certificate authority the URL loading of os/net adds
// from VESPERINE_CA_FILE (a private or a test authority), and only when that
// variable is set: the engine verifies against the system's authorities
// alone, so a page whose server certificate fails there is checked again
// against the file's authorities, and a certificate that passes is allowed
// for its host (the page is then loaded again).

typedef struct _GTlsCertificate GTlsCertificate;
typedef struct _WebKitWebView WebKitWebView;

namespace os {

// For the engine's "load-failed-with-tls-errors": true when `certificate`,
// presented for `failingUri`, is signed by an authority of VESPERINE_CA_FILE
// and valid for the URI's host; the certificate is then allowed for that
// host and `page` loads the URI again.
bool trustWithAddedAuthority(WebKitWebView* page, const char* failingUri, GTlsCertificate* certificate);

} // namespace os
