/*
 * Checks the framebuffer that createViewFramebuffer makes, by querying GL for its attachments,
 * formats and bindings, with and without depth and for an empty layer. It then renders a textured,
 * blended and depth tested scene through the whole path, from mesh building to the presented
 * surface, and compares the result with a stored image. The small query helpers act on whatever is
 * bound, so the order of checks within a test matters.
 */
#include "os/gl/view_framebuffer.h"

#include "os/gl/gl_test_support.h"
#include "tests/support/golden_image.h"
#include "tests/support/test_data.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace os::test {
namespace {

// Asks about the currently bound framebuffer. The result is GL_NONE_OES for an empty attachment
// point and stays -1 if the query writes nothing.
GLint attachmentType(GLenum attachment)
{
    GLint type = -1;
    glGetFramebufferAttachmentParameterivOES(
        GL_FRAMEBUFFER_OES, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE_OES, &type);
    return type;
}

// Leaves the given renderbuffer bound, so a check of the renderbuffer binding has to come before
// the first call.
GLint renderbufferParameter(GLuint renderbuffer, GLenum parameter)
{
    GLint value = -1;
    glBindRenderbufferOES(GL_RENDERBUFFER_OES, renderbuffer);
    glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, parameter, &value);
    return value;
}

GLint integer(GLenum parameter)
{
    GLint value = -1;
    glGetIntegerv(parameter, &value);
    return value;
}

TEST_F(GLViewTest, FramebufferIsCompleteAt320x480WithColourAndDepthOnly)
{
    EXPECT_EQ(view.width, 320);
    EXPECT_EQ(view.height, 480);
    EXPECT_EQ(glCheckFramebufferStatusOES(GL_FRAMEBUFFER_OES), GLenum(GL_FRAMEBUFFER_COMPLETE_OES));
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING_OES), GLint(view.framebuffer));
    // Checked before renderbufferParameter is used below, which changes this binding.
    EXPECT_EQ(integer(GL_RENDERBUFFER_BINDING_OES), GLint(view.colorRenderbuffer));

    EXPECT_EQ(attachmentType(GL_COLOR_ATTACHMENT0_OES), GL_RENDERBUFFER_OES);
    EXPECT_EQ(attachmentType(GL_DEPTH_ATTACHMENT_OES), GL_RENDERBUFFER_OES);
    EXPECT_EQ(attachmentType(GL_STENCIL_ATTACHMENT_OES), GL_NONE_OES);
    EXPECT_EQ(renderbufferParameter(view.colorRenderbuffer, GL_RENDERBUFFER_INTERNAL_FORMAT_OES), GL_RGBA8_OES);
    EXPECT_EQ(
        renderbufferParameter(view.depthRenderbuffer, GL_RENDERBUFFER_INTERNAL_FORMAT_OES), GL_DEPTH_COMPONENT16_OES);
    EXPECT_EQ(renderbufferParameter(view.depthRenderbuffer, GL_RENDERBUFFER_WIDTH_OES), 320);
    EXPECT_EQ(renderbufferParameter(view.depthRenderbuffer, GL_RENDERBUFFER_HEIGHT_OES), 480);

    // GL reports these sizes for the bound framebuffer, so they describe the view's attachments.
    const std::pair<GLenum, GLint> bits[] = {
        {GL_RED_BITS, 8},
        {GL_GREEN_BITS, 8},
        {GL_BLUE_BITS, 8},
        {GL_ALPHA_BITS, 8},
        {GL_DEPTH_BITS, 16},
        {GL_STENCIL_BITS, 0},
    };
    for (auto [parameter, expected] : bits)
        EXPECT_EQ(integer(parameter), expected) << "parameter 0x" << std::hex << parameter;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLViewTest, FramebufferWithoutDepthAndItsDestruction)
{
    GLViewFramebuffer flat;
    ASSERT_EQ(createViewFramebuffer(*context, layer, 0, flat), GLenum(GL_FRAMEBUFFER_COMPLETE_OES));
    EXPECT_EQ(flat.depthRenderbuffer, 0u);
    // createViewFramebuffer left the new framebuffer bound, so these queries see it and not the
    // fixture's, which does have depth.
    EXPECT_EQ(attachmentType(GL_DEPTH_ATTACHMENT_OES), GL_NONE_OES);
    EXPECT_EQ(integer(GL_DEPTH_BITS), 0);

    // Destroying sets the names in the struct to 0, so a copy is needed to ask GL about them
    // afterwards.
    const GLViewFramebuffer made = flat;
    destroyViewFramebuffer(flat);
    EXPECT_EQ(flat.framebuffer, 0u);
    EXPECT_EQ(flat.colorRenderbuffer, 0u);
    EXPECT_FALSE(glIsFramebufferOES(made.framebuffer));
    EXPECT_FALSE(glIsRenderbufferOES(made.colorRenderbuffer));
    // Deleting the bound framebuffer makes GL fall back to binding 0.
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING_OES), 0);
}

TEST_F(GLViewTest, EmptyLayerGivesAnIncompleteFramebuffer)
{
    GLViewFramebuffer empty;
    auto nothing = std::make_shared<GLLayer>(0, 0);
    EXPECT_NE(
        createViewFramebuffer(*context, nothing, GL_DEPTH_COMPONENT16_OES, empty), GLenum(GL_FRAMEBUFFER_COMPLETE_OES));
    // The names exist although the framebuffer is incomplete, so the caller still has to destroy
    // them.
    EXPECT_NE(empty.framebuffer, 0u);
    EXPECT_NE(empty.colorRenderbuffer, 0u);
    destroyViewFramebuffer(empty);
}

// A 64 x 64 texture: a checkerboard of warm and cool squares whose alpha
// falls from left to right.
std::vector<uint8_t> checkerTexture()
{
    constexpr int size = 64;
    std::vector<uint8_t> texels(size * size * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            uint8_t* t = &texels[(y * size + x) * 4];
            // Squares are 8 texels wide: texel (0, 0) is warm, (8, 0) has the odd sum 1 and is
            // cool, and (8, 8) with sum 2 is warm again.
            const bool warm = ((x / 8) + (y / 8)) % 2 == 0;
            t[0] = warm ? 250 : 40;
            // With y up to 63 the cool green climbs from 120 to 183, which makes a vertically
            // flipped texture visible.
            t[1] = uint8_t(warm ? 180 : 120 + y);
            t[2] = warm ? 60 : 230;
            // Alpha runs from 255 at x = 0 down to 129 at x = 63, so it stays within a byte.
            t[3] = uint8_t(255 - x * 2);
        }
    }
    return texels;
}

// The first three arrays run in parallel, one entry per vertex. Indices are 16 bits wide, which
// limits a mesh to 65536 vertices.
struct Mesh {
    std::vector<GLfloat> vertices; // x, y, z
    std::vector<GLfloat> texCoords;
    std::vector<GLfloat> colors; // r, g, b, a
    std::vector<GLushort> indices;
};

// A grid of columns x rows cells over [x0, x1] x [y0, y1], two triangles a
// cell, with depth and colour given per vertex.
template<typename Depth, typename Colour>
Mesh gridMesh(int columns, int rows, float x0, float y0, float x1, float y1, Depth depth, Colour colour)
{
    Mesh mesh;
    // Both loops include their upper bound, since n cells need n + 1 vertices along a side: 8 x 12
    // cells give 9 x 13 = 117 vertices.
    for (int i = 0; i <= rows; ++i) {
        for (int j = 0; j <= columns; ++j) {
            const float u = float(j) / columns, v = float(i) / rows;
            const float x = x0 + (x1 - x0) * u, y = y0 + (y1 - y0) * v;
            mesh.vertices.insert(mesh.vertices.end(), {x, y, depth(x, y)});
            mesh.texCoords.insert(mesh.texCoords.end(), {u, v});
            const std::array<GLfloat, 4> c = colour(u, v);
            mesh.colors.insert(mesh.colors.end(), c.begin(), c.end());
        }
    }
    const int w = columns + 1;
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            // Index of the cell's first corner; adding w moves one row on. In a mesh 8 columns
            // wide, w is 9, so row 1, column 2 starts at 11 and gives the triangles 11, 20, 12 and
            // 12, 20, 21.
            const GLushort c = GLushort(i * w + j);
            mesh.indices.insert(mesh.indices.end(),
                {c, GLushort(c + w), GLushort(c + 1), GLushort(c + 1), GLushort(c + w), GLushort(c + w + 1)});
        }
    }
    return mesh;
}

void drawMesh(const Mesh& mesh)
{
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    // GL keeps only the addresses of these arrays and reads them during glDrawElements, so the
    // mesh must live until that call returns. The stride of 0 means tightly packed entries.
    glVertexPointer(3, GL_FLOAT, 0, mesh.vertices.data());
    glTexCoordPointer(2, GL_FLOAT, 0, mesh.texCoords.data());
    glColorPointer(4, GL_FLOAT, 0, mesh.colors.data());
    glDrawElements(GL_TRIANGLES, GLsizei(mesh.indices.size()), GL_UNSIGNED_SHORT, mesh.indices.data());
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
}

// Two textured meshes, blended and depth tested: a wavy sheet and a tilted
// plane cutting through it, drawn with the fixed pipeline the face runtime
// uses (orthographic projection, client-side arrays, indexed triangles).
void drawTexturedScene()
{
    glClearColor(0.1f, 0.1f, 0.15f, 1);
    // Depth has to be cleared as well: the scene is drawn twice, and with GL_LESS the second
    // drawing would otherwise fail against the depths of the first.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Four units span each axis, so on the 320 x 480 view a unit is 80 pixels wide and 120 high. A
    // larger z is nearer to the viewer.
    glOrthof(-2, 2, -2, 2, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The default minifying filter needs mipmaps. Only level 0 is uploaded, so without this line
    // the texture would be incomplete and not applied.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const std::vector<uint8_t> texels = checkerTexture();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);

    const Mesh sheet = gridMesh(
        8, 12, -1.6f, -1.8f, 1.6f, 1.8f, [](float x, float y) { return 0.5f * std::sin(2 * x) * std::cos(y); },
        [](float, float) {
            return std::array<GLfloat, 4>{1, 1, 1, 1};
        });
    // The plane's depth rises from -0.92 at x = -1.2 to 0.88 at x = 1.8, while the sheet stays
    // within -0.5 and 0.5, so the two cross.
    const Mesh plane = gridMesh(
        6, 6, -1.2f, -1.0f, 1.8f, 1.4f, [](float x, float) { return 0.6f * x - 0.2f; },
        [](float u, float v) {
            return std::array<GLfloat, 4>{1 - u, 0.5f + 0.5f * v, u, 0.8f};
        });
    // Blending depends on the order: the sheet goes first, and the plane then blends over it where
    // it is nearer and is rejected by the depth test where it lies behind.
    drawMesh(sheet);
    drawMesh(plane);

    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glDeleteTextures(1, &texture);
}

// The scene rendered on llvmpipe is the same to the byte on every run, so it
// is compared exactly, on an opaque layer.
TEST_F(GLViewTest, TexturedBlendedDepthTestedMeshMatchesGoldenImage)
{
    layer->setOpaque(true);
    drawTexturedScene();
    ASSERT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER_OES));
    // A copy, not a reference, because the next present replaces the contents of the layer's
    // surface.
    const GLSurface first = layer->surface();
    drawTexturedScene();
    ASSERT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER_OES));
    ASSERT_EQ(layer->surface().pixels, first.pixels) << "two renderings of one scene differ";
    // Alpha is the fourth byte of each pixel, at offsets 3, 7, 11 and so on. The scene's blending
    // leaves other alpha values behind, so this depends on the layer being opaque.
    for (size_t i = 3; i < first.pixels.size(); i += 4)
        ASSERT_EQ(first.pixels[i], 255) << "pixel " << i / 4 << " of the opaque layer is not opaque";

    test_support::expectMatchesGolden({first.width, first.height, first.pixels},
        test_support::sourcePath("os/gl/testdata/textured_mesh.png"), "textured_mesh", {0, 0});
}

} // namespace
} // namespace os::test
