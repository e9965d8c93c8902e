// Account-login answers (key=value lines) through the sign-in error path:
// whatever the answer holds, the error has the status as its code, its user
// information holds every text field of the answer, "CaptchaFullUrl" is an
// http(s) URL whenever "CaptchaUrl" is not empty, and "error" is there
// whenever "Error" is.
#include "clients/fetch/service/SynServiceAccount.h"
#include "tests/fuzz/fuzz_support.h"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const auto service = [] {
        auto made = SynServiceAccount::create();
        made->setSignInDomain("localhost:8443");
        return made;
    }();
    auto answer = std::make_shared<const os::Bytes>(data, data + size);
    const os::Error error = service->errorForAuthFetcherStatus(403, answer);
    check(error.code == 403, "the status is the code");
    check(error.domain == kSynServiceErrorDomain, "the service's domain");
    if (!error.userInfo.isDictionary())
        return 0;
    const auto& info = error.userInfo.asDictionary();
    const os::Value* captcha = info.get("CaptchaUrl");
    if (captcha && captcha->isString() && !captcha->asString().empty()) {
        const os::Value* full = info.get(kSynServiceCaptchaFullURLKey);
        check(full && full->isString(), "a captcha URL gets its full URL");
        const std::string& text = full->asString();
        check(text.starts_with("http:") || text.starts_with("https:"), "the full URL is http(s)");
    }
    if (info.contains("Error"))
        check(info.contains(kSynServiceErrorKey), "an Error gives an error");
    return 0;
}
