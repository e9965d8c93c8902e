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

// For a page load the engine ended as cancelled (`cancelledByNetwork`: the
// network layer's own cancellation, not a stop or a newer load): true when
// VESPERINE_CA_FILE is set and `failingUri` is https, and `page` then loads
// it again. The engine opens a connection early, as the page is asked for;
// when that connection refuses the certificate (not allowed yet), the load
// that was waiting for it is cancelled with no certificate failure reported,
// so the certificate is never checked against the file's authorities.
bool loadAgainAfterEarlyConnectionRefused(WebKitWebView* page, const char* failingUri, bool cancelledByNetwork);

} // namespace os
