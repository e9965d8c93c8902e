/*
 * Draws shapes, images and text through cairo into a buffer of 32-bit pixels, which stays the
 * authoritative copy of the picture. A drawing call hands a lambda to draw(), which brings the
 * buffer into the cairo surface when the two are separate, paints directly or through the current
 * mask, and stores the result back. The transform lives in the cairo context and the mask in a
 * stack beside it, so save() and restore() must move both together. cairo's device space has y
 * down throughout; the constructor's flip gives callers y up.
 */
#include "os/graphics/BitmapContext.h"

#include "os/graphics/image_paint.h"

#include <algorithm>
#include <cmath>

namespace os {

namespace {

// The rectangle with non-negative width and height.
Rect standardized(Rect r)
{
    // The origin moves before the sign changes: x = 5 with width -3 becomes x = 2 with width 3,
    // covering the same span.
    if (r.size.width < 0) {
        r.origin.x += r.size.width;
        r.size.width = -r.size.width;
    }
    if (r.size.height < 0) {
        r.origin.y += r.size.height;
        r.size.height = -r.size.height;
    }
    return r;
}

// An alpha-only surface of the mask's size whose coverage is where the mask
// is dark: 1 - gray, with the mask's colour laid over white.
Surface maskCoverage(const Image& mask)
{
    int width = mask.pixelWidth();
    int height = mask.pixelHeight();
    Surface coverage = makeSurface(width, height, CAIRO_FORMAT_A8);
    if (!coverage)
        return nullptr;
    // Pixels are read and written behind cairo's back here, so pending drawing is flushed first
    // and the written surface is marked dirty afterwards.
    cairo_surface_flush(mask.surface());
    cairo_surface_flush(coverage.get());
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = surfaceRow(mask.surface(), y);
        uint8_t* dst = surfaceRow(coverage.get(), y);
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = src + 4 * x;
            // Premultiplied luminance (B, G, R weights out of 256) over white.
            unsigned gray = (29u * p[0] + 150u * p[1] + 77u * p[2] + 128u) >> 8;
            // Over white the gray level is gray + 255 - alpha, so its complement is alpha - gray.
            // Opaque gray 128 gives 127, and a transparent pixel gives 0. The min keeps the
            // unsigned subtraction from wrapping if gray exceeds alpha.
            dst[x] = static_cast<uint8_t>(p[3] - std::min<unsigned>(gray, p[3]));
        }
    }
    cairo_surface_mark_dirty(coverage.get());
    return coverage;
}

} // namespace

std::unique_ptr<BitmapContext> BitmapContext::create(
    int width, int height, PixelFormat format, Origin origin, Error* error)
{
    return make(nullptr, width, height, format, origin, error);
}

std::unique_ptr<BitmapContext> BitmapContext::create(
    uint8_t* data, int width, int height, PixelFormat format, Origin origin, Error* error)
{
    // make() takes a null pointer as the request to allocate its own buffer, so a caller's null
    // has to be turned away here.
    if (!data) {
        setError(error, graphicsError(GraphicsErrorCode::InvalidArgument, "bitmap context needs a buffer"));
        return nullptr;
    }
    return make(data, width, height, format, origin, error);
}

std::unique_ptr<BitmapContext> BitmapContext::make(
    uint8_t* data, int width, int height, PixelFormat format, Origin origin, Error* error)
{
    GraphicsErrorCode code;
    std::string sizeError = checkImageSize(width, height, &code);
    if (!sizeError.empty()) {
        setError(error, graphicsError(code, "bitmap context: " + sizeError));
        return nullptr;
    }
    std::vector<uint8_t> owned;
    if (!data) {
        // The sides are widened to size_t before multiplying, so the byte count is not computed in
        // int.
        owned.assign(4 * static_cast<size_t>(width) * static_cast<size_t>(height), 0);
        data = owned.data();
    }
    Surface surface;
    // cairo draws into B,G,R,A buffers in place when they are aligned for its
    // 32-bit pixel access; any other buffer goes through a surface of its own.
    bool direct = format == PixelFormat::BGRA && reinterpret_cast<uintptr_t>(data) % alignof(uint32_t) == 0;
    if (direct)
        surface =
            adoptSurface(cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, width, height, 4 * width));
    else
        surface = makeSurface(width, height, format == PixelFormat::RGBX ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32);
    if (!surface) {
        setError(
            error, graphicsError(GraphicsErrorCode::TooLarge, "bitmap context: cannot allocate the drawing surface"));
        return nullptr;
    }
    // Moving the vector keeps its storage in place, so a surface created over that storage stays
    // valid inside the new object.
    std::unique_ptr<BitmapContext> context(
        new BitmapContext(data, width, height, format, std::move(surface), std::move(owned)));
    // This second flip cancels the constructor's. With height 6, user y = 0 goes to 6 and then to
    // device y = 0, the top row.
    if (origin == Origin::TopLeft)
        context->concat({1, 0, 0, -1, 0, static_cast<double>(height)});
    return context;
}

BitmapContext::BitmapContext(
    uint8_t* data, int width, int height, PixelFormat format, Surface surface, std::vector<uint8_t> ownedBuffer)
    : m_width(width)
    , m_height(height)
    , m_format(format)
    , m_data(data)
    , m_ownedBuffer(std::move(ownedBuffer))
    , m_surface(std::move(surface))
{
    if (!m_ownedBuffer.empty())
        m_data = m_ownedBuffer.data();
    m_cr = cairo_create(m_surface.get());
    // User space starts as the bottom-left pixel space: y up.
    cairo_matrix_t flip;
    cairo_matrix_init(&flip, 1, 0, 0, -1, 0, height);
    cairo_set_matrix(m_cr, &flip);
    // The bottom entry means no mask. It is never popped, so back() is valid at any time.
    m_clipMasks.push_back(nullptr);
}

BitmapContext::~BitmapContext()
{
    // The context drops its reference to the surface first. Members then go in reverse order of
    // declaration, which releases m_surface before the owned buffer it may be wrapping.
    cairo_destroy(m_cr);
}

void BitmapContext::translate(double tx, double ty)
{
    cairo_translate(m_cr, tx, ty);
}
void BitmapContext::scale(double sx, double sy)
{
    cairo_scale(m_cr, sx, sy);
}
void BitmapContext::rotate(double radians)
{
    cairo_rotate(m_cr, radians);
}

void BitmapContext::concat(const AffineTransform& transform)
{
    cairo_matrix_t m = toCairo(transform);
    cairo_transform(m_cr, &m);
}

AffineTransform BitmapContext::transform() const
{
    // In a fresh BottomLeft context cairo holds (1, 0, 0, -1, 0, height), and flipping once more
    // yields the identity.
    cairo_matrix_t m;
    cairo_get_matrix(m_cr, &m);
    // cairo's device space has y down; the picture's pixel space y up.
    return fromCairo(m).then({1, 0, 0, -1, 0, static_cast<double>(m_height)});
}

void BitmapContext::save()
{
    cairo_save(m_cr);
    // Both states share one mask surface. That works because clipToMask() puts a new surface in
    // the top entry instead of painting into the old one.
    m_clipMasks.push_back(m_clipMasks.back());
}

void BitmapContext::restore()
{
    // One entry is the initial state. An unmatched cairo_restore would put the cairo context into
    // an error state and stop later drawing.
    if (m_clipMasks.size() < 2)
        return;
    cairo_restore(m_cr);
    m_clipMasks.pop_back();
}

template<typename Paint>
void BitmapContext::draw(Paint&& paint)
{
    // Equal pointers mean cairo paints straight into the buffer, and no copying is needed.
    bool direct = cairo_image_surface_get_data(m_surface.get()) == m_data;
    cairo_surface_t* surface = m_surface.get();
    if (!direct) {
        cairo_surface_flush(surface);
        importPixels(m_data, m_format, cairo_image_surface_get_data(surface),
            static_cast<size_t>(cairo_image_surface_get_stride(surface)), m_width, m_height);
        cairo_surface_mark_dirty(surface);
    } else {
        // The caller may have written to the buffer since the last call, so cairo must drop
        // anything it cached about these pixels.
        cairo_surface_mark_dirty(surface);
    }

    cairo_surface_t* clip = m_clipMasks.back().get();
    if (clip) {
        // The painting is collected in a temporary group, then laid down once through the mask.
        // The mask has one pixel per device pixel, so it is placed under the identity matrix, not
        // the user transform.
        cairo_push_group(m_cr);
        paint();
        cairo_pop_group_to_source(m_cr);
        cairo_save(m_cr);
        cairo_identity_matrix(m_cr);
        cairo_mask_surface(m_cr, clip, 0, 0);
        cairo_restore(m_cr);
    } else {
        paint();
    }

    // Finishes pending drawing before the pixels are read, by exportPixels or by the caller.
    cairo_surface_flush(surface);
    if (!direct)
        exportPixels(cairo_image_surface_get_data(surface),
            static_cast<size_t>(cairo_image_surface_get_stride(surface)), m_format, m_data, m_width, m_height);
}

void BitmapContext::clipToMask(Rect rect, const Image& mask)
{
    rect = standardized(rect);
    Surface clip = makeSurface(m_width, m_height, CAIRO_FORMAT_A8);
    Surface coverage = maskCoverage(mask);
    if (!clip || !coverage)
        return;

    cairo_t* cr = cairo_create(clip.get());
    cairo_matrix_t ctm;
    cairo_get_matrix(m_cr, &ctm);
    // The mask is laid out under the transform in force now; later transform changes do not move
    // it.
    cairo_set_matrix(cr, &ctm);
    double sx = rect.width() / mask.pixelWidth();
    double sy = rect.height() / mask.pixelHeight();
    // Bitmap row 0 lands at maxY and rows run downwards. A 1 x 2 mask in a 2 x 4 rectangle at the
    // origin has both scales 2, so its top row covers y from 4 to 2.
    paintSurface(cr, coverage.get(), {sx, 0, 0, -sy, rect.minX(), rect.maxY()}, rect);
    if (cairo_surface_t* previous = m_clipMasks.back().get()) {
        cairo_identity_matrix(cr);
        // DEST_IN multiplies the new coverage by the previous mask's: 127 under 255 stays 127,
        // under 0 becomes 0.
        cairo_set_operator(cr, CAIRO_OPERATOR_DEST_IN);
        cairo_set_source_surface(cr, previous, 0, 0);
        cairo_paint(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(clip.get());
    m_clipMasks.back() = std::move(clip);
}

void BitmapContext::fillRect(Rect rect, Color color)
{
    rect = standardized(rect);
    draw([&] {
        cairo_set_source_rgba(m_cr, color.red, color.green, color.blue, color.alpha);
        cairo_rectangle(m_cr, rect.x(), rect.y(), rect.width(), rect.height());
        cairo_fill(m_cr);
    });
}

void BitmapContext::drawImage(const Image& image, Rect rect)
{
    rect = standardized(rect);
    // A zero side would give a zero scale, which has no inverse for sampling the image.
    if (rect.isEmpty())
        return;
    double sx = rect.width() / image.pixelWidth();
    double sy = rect.height() / image.pixelHeight();
    draw([&] { paintSurface(m_cr, image.surface(), {sx, 0, 0, -sy, rect.minX(), rect.maxY()}, rect); });
}

void BitmapContext::drawImageUpright(const Image& image, Rect rect)
{
    rect = standardized(rect);
    if (rect.isEmpty())
        return;
    AffineTransform imageToUser = uprightImageTransform(image, rect);
    draw([&] { paintSurface(m_cr, image.surface(), imageToUser, rect); });
}

void BitmapContext::drawCustom(const std::function<void(cairo_t*)>& paint)
{
    draw([&] {
        // Keeps transform changes made by the callback out of later calls. The mask stack is
        // untouched, so cairo's own save is enough.
        cairo_save(m_cr);
        paint(m_cr);
        cairo_restore(m_cr);
    });
}

double BitmapContext::drawText(std::string_view text, Rect rect, const TextStyle& style)
{
    // draw() returns nothing, so the size comes out through the captured variable.
    double fontSize = style.fontSize;
    draw([&] { fontSize = os::drawText(m_cr, text, standardized(rect), style); });
    return fontSize;
}

std::shared_ptr<Image> BitmapContext::makeImage() const
{
    // From the buffer, not the surface: the caller may have written it since
    // the last drawing call.
    Surface copy = makeSurface(m_width, m_height);
    if (!copy)
        return nullptr;
    cairo_surface_flush(copy.get());
    importPixels(m_data, m_format, cairo_image_surface_get_data(copy.get()),
        static_cast<size_t>(cairo_image_surface_get_stride(copy.get())), m_width, m_height);
    cairo_surface_mark_dirty(copy.get());
    return Image::fromSurface(std::move(copy));
}

} // namespace os
