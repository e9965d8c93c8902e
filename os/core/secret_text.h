#pragma once

#include <string>
#include <string_view>

namespace os {

// The marker a cut secret leaves in text meant for logs.
inline constexpr std::string_view SecretMarker = "_snip_";

// `text` with the values of secret form fields cut, for logs: in a body
// "a=1&client_secret=x&b=2", a token answer "access_token=x&expires_in=0",
// an account answer "SID=x\nAuth=y" or a URL's query or fragment
// ("...?code=x", "...#access_token=x"), the value of client_secret,
// refresh_token, access_token, code, assertion, Passwd, SID, LSID, Auth,
// oauth_token_secret, x_auth_password, password, id_token and
// oauth_verifier (keys compared without case) becomes "_snip_", from its
// "=" to the next "&", "#" or line break. A key counts at the start of the
// text or after "&", "?", "#" or a line break, so "zipcode=" or "barcode="
// are left alone.
std::string textWithFormSecretsCut(std::string_view text);

} // namespace os
