#pragma once

#include "os/core/Error.h"

#include <functional>
#include <optional>
#include <string>

// What a dialog panel shows in place of its page when the page cannot be
// shown: a failure with its words, or that the service is not set up (the
// page has no address). The panel then stays until the user closes it and
// ends with the failure.
class SNDialogNotice {
public:
    // Shows `title` and `detail` in place of the page.
    using Show = std::function<void(std::string title, std::string detail)>;

    explicit SNDialogNotice(Show show);

    // What the panel says when its page has no address.
    void setNotSetUp(std::string title, std::string detail);
    // Says that the service is not set up, with an error of the social
    // network's domain.
    void showNotSetUp();
    // Ends the page with `error`, showing `title` and `detail` in its place.
    void show(const os::Error& error, std::string title, std::string detail);
    // The failure shown, if any; a new page load forgets it.
    const std::optional<os::Error>& failure() const { return m_failure; }
    void forget() { m_failure.reset(); }

private:
    Show m_show;
    std::optional<os::Error> m_failure;
    std::string m_notSetUpTitle;
    std::string m_notSetUpDetail;
};
