/*
 * Paints an image into the view's content rectangle. An image shown at less than half its size
 * along either axis is first reduced to about the device pixels it covers. That copy is kept
 * between paints and made again when the image or the needed size changes.
 */
#include "os/ui/ImageView.h"

#include "os/graphics/image_paint.h"

#include <cmath>

namespace os {

ImageView::ImageView(Rect frame)
    : View(frame)
{
    setUserInteractionEnabled(false);
}

// The base class reads the image's size before the body moves the pointer away. A null image gives
// an empty frame.
ImageView::ImageView(std::shared_ptr<Image> image)
    : View(image ? Rect{0, 0, image->size().width, image->size().height} : Rect{})
{
    setUserInteractionEnabled(false);
    setImage(std::move(image));
}

void ImageView::setImage(std::shared_ptr<Image> image)
{
    // Compares pointers, not pixels: setting the same Image object again neither drops the reduced
    // copy nor repaints.
    if (image == m_image)
        return;
    m_image = std::move(image);
    m_reduced.reset();
    invalidateOnScreen();
}

Size ImageView::sizeThatFits(Size) const
{
    return m_image ? m_image->size() : Size{};
}

void ImageView::paintContent(cairo_t* cr, double, bool forScreen)
{
    if (!m_image)
        return;
    Rect shown = contentRect(contentMode(), m_image->size(), drawingBounds(forScreen));
    AffineTransform place = uprightImageTransform(*m_image, shown);
    // Device pixels per image pixel along each image axis.
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    // The length of each transformed image axis, which stays right when the view or image is
    // rotated.
    double scaleX = std::hypot(ctm.xx * place.a + ctm.xy * place.b, ctm.yx * place.a + ctm.yy * place.b);
    double scaleY = std::hypot(ctm.xx * place.c + ctm.xy * place.d, ctm.yx * place.c + ctm.yy * place.d);
    if (scaleX >= 0.5 && scaleY >= 0.5) {
        paintSurface(cr, m_image->surface(), place, shown);
        return;
    }
    // A 1200x1600 image at scale 0.25 gets a 300x400 copy. An axis that is enlarged keeps its own
    // pixel count, and neither side falls below 1.
    int width = std::max(1, static_cast<int>(std::lround(m_image->pixelWidth() * std::min(scaleX, 1.0))));
    int height = std::max(1, static_cast<int>(std::lround(m_image->pixelHeight() * std::min(scaleY, 1.0))));
    if (!m_reduced || width != m_reducedWidth || height != m_reducedHeight) {
        m_reduced = makeSurface(width, height);
        m_reducedWidth = width;
        m_reducedHeight = height;
        if (!m_reduced) {
            paintSurface(cr, m_image->surface(), place, shown);
            return;
        }
        cairo_t* reduce = cairo_create(m_reduced.get());
        paintSurface(reduce, m_image->surface(),
            AffineTransform::scaling(double(width) / m_image->pixelWidth(), double(height) / m_image->pixelHeight()),
            {0, 0, double(width), double(height)});
        cairo_destroy(reduce);
        cairo_surface_flush(m_reduced.get());
    }
    // Scales the copy back up to the image's pixel grid first (by 4 for 300 of 1200 pixels), so
    // that `place` applies unchanged.
    AffineTransform reducedPlace =
        AffineTransform::scaling(double(m_image->pixelWidth()) / width, double(m_image->pixelHeight()) / height)
            .then(place);
    paintSurface(cr, m_reduced.get(), reducedPlace, shown);
}

} // namespace os
