#pragma once

#include "os/ui/View.h"

#include <memory>
#include <string>

namespace os {

class Label;

// What a web view shows in place of a page it cannot show (a page that
// could not be loaded, a service that is not set up): a title and a few
// lines of detail, centred on a plain light background, drawn without the
// web engine. It takes the touches meant for the page below it.
class WebPageNotice : public View {
public:
    static constexpr double Margin = 14;

    WebPageNotice(std::string title, std::string detail);

    std::string title() const;
    std::string detail() const;

    void layoutSubviews() override;
    // Touches stop here: the page below is not for the user now.
    void touchesBegan(const TouchSet&, const Event&) override { }
    void touchesMoved(const TouchSet&, const Event&) override { }
    void touchesEnded(const TouchSet&, const Event&) override { }
    void touchesCancelled(const TouchSet&, const Event&) override { }

private:
    std::shared_ptr<Label> m_title;
    std::shared_ptr<Label> m_detail;
};

} // namespace os
