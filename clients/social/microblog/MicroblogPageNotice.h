#pragma once

#include "os/core/Error.h"

#include <functional>
#include <string>

// What the microblog sign-in screen says in place of its page: that the
// service is not set up (the page has no address), or that the page
// failed. Either makes leaving the screen a failed sign-in.
class MicroblogPageNotice {
public:
    // Shows a title and its detail in place of the page.
    using Show = std::function<void(std::string title, std::string detail)>;

    explicit MicroblogPageNotice(Show show);

    // The page has no address; said once the screen has its views.
    void markNotSetUp() { m_notSetUp = true; }
    bool isNotSetUp() const { return m_notSetUp; }
    void showNotSetUp();
    void showFailure(const os::Error& error);
    // A notice was shown: the page could not be used.
    bool pageFailed() const { return m_pageFailed; }

private:
    Show m_show;
    bool m_notSetUp = false;
    bool m_pageFailed = false;
};
