#pragma once

#include "os/graphics/Image.h"
#include "os/ui/View.h"

#include <memory>
#include <string_view>

namespace os {

// Shows an image in its bounds by its content mode (scale to fill by
// default). Image views take no touches unless user interaction is turned
// on.
class ImageView : public View {
public:
    explicit ImageView(Rect frame = {});
    // A view the size of the image (in points), at the origin.
    explicit ImageView(std::shared_ptr<Image> image);

    const std::shared_ptr<Image>& image() const { return m_image; }
    void setImage(std::shared_ptr<Image> image);

    Size sizeThatFits(Size size) const override;

protected:
    void paintContent(cairo_t* cr, double deviceScale, bool forScreen) override;

private:
    std::shared_ptr<Image> m_image;
    // The image reduced once to the size it is shown at, when that is less
    // than half its own: reducing on every frame would cost far more.
    Surface m_reduced;
    int m_reducedWidth = 0;
    int m_reducedHeight = 0;
};

} // namespace os
