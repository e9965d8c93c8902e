/*
 * Exercises the grid meshes and the OpenGL ES drawing code through their effects. The GridMeshTest
 * cases need no view: they build meshes, often with a null context, and compare the vertex, index
 * and colour arrays with values worked out by hand. The GLBackendTest cases run inside a GL view:
 * they upload a small texture, set viewport and matrix, bind, draw, and then read back pixels, GL
 * state or the call log. The bound texture and the call log are reached without a context, so they
 * outlive a single call, and the fixture clears both after each test.
 */
#include "runtime/lib/gl_backend.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/gl/gl_test_support.h"
#include "runtime/lib/failing_heap_test_util.h"
#include "runtime/lib/model_matrix.h"
#include "runtime/lib/runtime_init.h"

namespace runtime {
namespace {

using os::test::Rgba;

// Owns a mesh for a test's scope. A mesh takes two steps to free: freeGridMesh is handed the
// record, so the record has to exist until it returns, and only then does zuFree release the
// record itself. unique_ptr skips the deleter for a null pointer, so a refused creation needs no
// special case.
struct MeshDeleter {
    void operator()(GridMesh* mesh) const
    {
        freeGridMesh(nullptr, mesh);
        zuFree(mesh);
    }
};
using MeshPtr = std::unique_ptr<GridMesh, MeshDeleter>;

// Copies the six indices (two triangles) at position `cell` of the index array. After
// keepGridMeshCells that position counts kept cells, not grid cells. Nothing checks the range, so
// the caller must stay within the array.
std::vector<int> indices(const GridMesh& mesh, int cell)
{
    return std::vector<int>(mesh.indices + 6 * cell, mesh.indices + 6 * cell + 6);
}

// Vertices run row by row from the top left, three to a row here: vertex 0 is (-1, 1), vertex 4
// the centre and vertex 8 is (1, -1). Cell 3 lies in row 1, column 1, so its top left vertex is 1
// * 3 + 1 = 4, and its indices are those of cell 0 plus 4.
TEST(GridMeshTest, TwoByTwoMesh)
{
    // Rotation and translation both start away from zero, so that the checks at the end can tell
    // which of the two mesh creation resets.
    RenderContext context{1, 30.0f, {0, 0, 1}, {0.5f, 0, 0}};
    MeshPtr mesh(createGridMesh(&context, 2, 2, false));
    ASSERT_TRUE(mesh);
    ASSERT_EQ(gridMeshVertexCount(mesh.get()), 9);
    const float* v = mesh->vertices;
    EXPECT_EQ(std::vector<float>(v, v + 3), (std::vector<float>{-1, 1, 0}));
    EXPECT_EQ(std::vector<float>(v + 3 * 4, v + 3 * 5), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(std::vector<float>(v + 3 * 8, v + 3 * 9), (std::vector<float>{1, -1, 0}));
    EXPECT_EQ(mesh->texCoords[2 * 5], 1.0f); // vertex (1, 2): u = 1, v = 0.5
    EXPECT_EQ(mesh->texCoords[2 * 5 + 1], 0.5f);
    EXPECT_EQ(indices(*mesh, 0), (std::vector<int>{0, 3, 1, 1, 3, 4}));
    EXPECT_EQ(indices(*mesh, 3), (std::vector<int>{4, 7, 5, 5, 7, 8}));
    EXPECT_EQ(mesh->baseColors, nullptr);
    EXPECT_EQ(mesh->colors, nullptr);
    int32_t columns[2], rows[2];
    // The range counts vertices, not cells, and its end is inclusive: two cells have vertex
    // columns 0 to 2, so the last is 2.
    getGridMeshRange(&context, mesh.get(), columns, rows);
    EXPECT_EQ(columns[1], 2);
    EXPECT_EQ(rows[1], 2);
    EXPECT_EQ(std::vector<float>(mesh->color, mesh->color + 4), (std::vector<float>{1, 1, 1, 1}));
    // The view rotation is reset, the translation kept.
    EXPECT_EQ(context.viewRotationAngle, 0.0f);
    EXPECT_EQ(context.viewRotationAxis[2], 0.0f);
    EXPECT_EQ(context.viewTranslation[0], 0.5f);
}

TEST(GridMeshTest, KeptCellsComeFirstAndAnotherChoiceRestoresThem)
{
    MeshPtr mesh(createGridMeshSplit(nullptr, 3, 2, 1, 1, false));
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->drawnIndexCount, 3 * 2 * 6);
    // The index groups are copied before any cell is dropped, as the reference for every case
    // below.
    std::vector<std::vector<int>> cells;
    for (int cell = 0; cell < 6; ++cell)
        cells.push_back(indices(*mesh, cell));
    struct Case {
        std::vector<uint8_t> keep;
        std::vector<int> drawn; // the cells drawn, in order
    };
    // The cases run on one mesh, so each starts from what the last one left. Case three needs
    // cells 0 and 5 back after case two dropped everything, which works only if the choice is made
    // from the full set of cells and not from the cells still drawn.
    const Case cases[] = {
        {{0, 1, 0, 1, 0, 1}, {1, 3, 5}},
        {{0, 0, 0, 0, 0, 0}, {}},
        {{1, 0, 0, 0, 0, 1}, {0, 5}},
        {{1, 1, 1, 1, 1, 1}, {0, 1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        keepGridMeshCells(mesh.get(), c.keep.data());
        // Only the first drawnIndexCount indices count: keeping cells 1, 3 and 5 gives 18, and
        // those three groups move to the front in their old order.
        ASSERT_EQ(mesh->drawnIndexCount, int(c.drawn.size()) * 6);
        for (size_t k = 0; k < c.drawn.size(); ++k)
            EXPECT_EQ(indices(*mesh, int(k)), cells[size_t(c.drawn[k])]);
    }
}

TEST(GridMeshTest, DiagonalsTurnAtTheSplitPoint)
{
    // The edges shared by each cell's two triangles are 1-3, 1-5, 3-7 and 5-7, which form a
    // diamond round the centre vertex 4.
    MeshPtr mesh(createGridMeshSplit(nullptr, 2, 2, 1, 1, false));
    ASSERT_TRUE(mesh);
    // Cells (0, 0) and (1, 1) keep the first pattern, (0, 1) and (1, 0) take
    // the other diagonal, so all four meet at vertex 4.
    EXPECT_EQ(indices(*mesh, 0), (std::vector<int>{0, 3, 1, 1, 3, 4}));
    EXPECT_EQ(indices(*mesh, 1), (std::vector<int>{1, 4, 5, 5, 2, 1}));
    EXPECT_EQ(indices(*mesh, 2), (std::vector<int>{3, 6, 7, 7, 4, 3}));
    EXPECT_EQ(indices(*mesh, 3), (std::vector<int>{4, 7, 5, 5, 7, 8}));
}

TEST(GridMeshTest, RefusedSizesAndFailedAllocations)
{
    // Each side needs at least one cell, and the vertex count has a ceiling: 255 x 256 cells would
    // need 256 * 257 = 65792 vertices. The 255 x 255 mesh below needs exactly 65536, so its
    // highest index is 65535, the largest an unsigned 16-bit value holds.
    for (auto [columns, rows] : {std::pair{0, 2}, {2, -1}, {255, 256}}) {
        runtimeErrorCode = ZU_ERROR_NONE;
        EXPECT_EQ(createGridMesh(nullptr, columns, rows, false), nullptr);
        EXPECT_EQ(runtimeErrorCode, ZU_ERROR_BAD_ARGUMENT);
    }
    MeshPtr largest(createGridMesh(nullptr, 255, 255, false)); // 65536 vertices
    EXPECT_TRUE(largest);

    // Declared after `largest`, so it is destroyed first: that mesh is both allocated and freed
    // outside the failing heap.
    test::FailingHeapScope failing;
    for (int n = 0; n < 6; ++n) { // the record and five arrays
        // Lets n allocations succeed before one fails, so the loop stops creation once at each of
        // its six allocations. The empty live set then shows that what had been allocated up to
        // that point was given back.
        test::FailingHeap::remaining = n;
        runtimeErrorCode = ZU_ERROR_NONE;
        EXPECT_EQ(createGridMesh(nullptr, 3, 3, true), nullptr) << n;
        EXPECT_EQ(runtimeErrorCode, ZU_ERROR_NO_MEMORY);
        EXPECT_TRUE(test::FailingHeap::live.empty()) << n;
    }
}

TEST(GridMeshTest, MeshColourScalesTheVertexColours)
{
    MeshPtr mesh(createGridMesh(nullptr, 1, 1, true));
    ASSERT_TRUE(mesh);
    // Four vertices of a 1 x 1 mesh, four components each. The values include zeros, ones and
    // fractions, and the alphas differ between vertices.
    const std::vector<float> base = {0.2f, 0.4f, 0.6f, 0.8f, 1, 1, 1, 1, 0, 0, 0, 0, 1, 0, 1, 0.5f};
    setGridMeshVertexColors(nullptr, mesh.get(), base.data());
    EXPECT_EQ(std::vector<float>(mesh->colors, mesh->colors + 16), base);

    const float half[4] = {1, 1, 1, 0.5f};
    // The drawn colours are the base colours times the mesh colour: alpha 0.8 becomes 0.4, and 0.5
    // becomes 0.25. Scaling by 0.5 or 1 is exact in floating point, so the comparisons need no
    // tolerance.
    setGridMeshColor(nullptr, mesh.get(), half);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(mesh->colors[k], k % 4 == 3 ? base[k] * 0.5f : base[k]) << k;

    const float white[4] = {1, 1, 1, 1};
    // Going back to white must give the base colours again. Scaling the already halved values
    // would leave the first alpha at 0.4, so the product has to start from the stored base each
    // time.
    setGridMeshColor(nullptr, mesh.get(), white);
    EXPECT_EQ(std::vector<float>(mesh->colors, mesh->colors + 16), base);

    // A mesh without colours keeps only the mesh colour.
    MeshPtr plain(createGridMesh(nullptr, 1, 1, false));
    setGridMeshVertexColors(nullptr, plain.get(), base.data());
    setGridMeshColor(nullptr, plain.get(), half);
    EXPECT_EQ(plain->colors, nullptr);
    EXPECT_EQ(plain->color[3], 0.5f);
}

TEST(GridMeshTest, VerticesOutsideTheUpdateRangeAreZeroed)
{
    MeshPtr mesh(createGridMesh(nullptr, 3, 2, false));
    ASSERT_TRUE(mesh);
    // Twelve vertices (4 columns x 3 rows) numbered from 1, so no source value is zero and a
    // zeroed vertex cannot be mistaken for a copied one.
    std::vector<float> source(12 * 3);
    for (size_t k = 0; k < source.size(); ++k)
        source[k] = static_cast<float>(k + 1);
    setGridMeshVertices(nullptr, mesh.get(), source.data());
    EXPECT_EQ(std::vector<float>(mesh->vertices, mesh->vertices + 36), source);

    // Both ends are inclusive. Columns 1 to 2 and rows 1 to 2 leave vertices 5, 6, 9 and 10. The
    // source keeps the layout of the whole mesh: vertex 5 still reads values 16, 17 and 18, not
    // the first three.
    mesh->firstColumn = 1;
    mesh->lastColumn = 2;
    mesh->firstRow = 1;
    mesh->lastRow = 2;
    setGridMeshVertices(nullptr, mesh.get(), source.data());
    for (int vertex = 0; vertex < 12; ++vertex) {
        const int row = vertex / 4;
        const int column = vertex % 4;
        const bool inRange = row >= 1 && column >= 1 && column <= 2;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(mesh->vertices[3 * vertex + k], inRange ? source[3 * vertex + k] : 0.0f) << vertex;
    }
}

// A texture of known texels and a mesh laid over the viewport so that every
// pixel centre samples one texel centre.
class GLBackendTest : public os::test::GLViewTest {
protected:
    // A fatal failure in the base SetUp returns only from that function, so it is checked here
    // before any GL call relies on the view. Clearing to zero, alpha included, makes an untouched
    // pixel read as {0, 0, 0, 0}.
    void SetUp() override
    {
        GLViewTest::SetUp();
        if (HasFatalFailure())
            return;
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // Runs after the test body's locals are gone, so the log pointer is dropped first: a test that
    // stopped early may have left it pointing at its own destroyed log. The GL work comes before
    // the base TearDown. `texture` is null here when a test never called prepare or deleted the
    // texture itself.
    void TearDown() override
    {
        setGLCallLog(nullptr);
        bindTexture(&renderContext, nullptr);
        deleteTexture(texture);
        GLViewTest::TearDown();
    }

    // Texture width x height, viewport of the same size at the origin, and a
    // modelview matrix that stretches the mesh's (-1, 1) square over it.
    void prepare(int32_t width, int32_t height, uint32_t format, const std::vector<uint8_t>& pixels)
    {
        // The fixture owns the texture from here on, and TearDown deletes it. A failed assertion
        // leaves only prepare, not the test that called it.
        texture = uploadTexture(&renderContext, width, height, format, pixels.data());
        ASSERT_NE(texture, nullptr);
        zuSetViewport(&renderContext, 0, 0, width, height);
        // The projection spans -2 to 2, so the mesh's corners at 1 have to be doubled to reach the
        // viewport's edge.
        const float stretch[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        loadModelViewMatrix(&renderContext, stretch);
    }

    // Pixel (x, y) counted from the bottom-left.
    static Rgba pixel(int x, int y)
    {
        Rgba p;
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        return p;
    }

    // Zeroed, and new for each test, as gtest builds a fresh fixture object every time; changes to
    // it do not carry over.
    RenderContext renderContext{};
    TextureId* texture = nullptr;
};

TEST_F(GLBackendTest, DrawsTheTextureTopRowFirstOverTheViewport)
{
    // Rows of 5 RGB texels (15 bytes) are tightly packed.
    std::vector<uint8_t> texels(5 * 2 * 3);
    // Values past 255 wrap: k = 26 gives 260, stored as 4. The expectations read the same array,
    // so this does no harm. Rows of 15 bytes are not a multiple of 4, GL's default unpack
    // alignment, so an upload that assumed it would shift the second row.
    for (size_t k = 0; k < texels.size(); ++k)
        texels[k] = static_cast<uint8_t>(10 * k);
    prepare(5, 2, GL_RGB, texels);
    MeshPtr mesh(createGridMesh(&renderContext, 1, 1, false));
    // With blending off the texel bytes reach the frame unchanged, and an RGB texture supplies
    // alpha 255.
    setBlendMode(&renderContext, false, 0);
    setStencilMode(&renderContext, -1);
    bindTexture(&renderContext, texture);
    drawGridMesh(&renderContext, mesh.get());

    // The mesh's top row (v = 0) shows the texture's first row.
    for (int x = 0; x < 5; ++x) {
        // glReadPixels counts y upwards, so the texture's first row is expected at y = 1 and the
        // second, 15 bytes on, at y = 0.
        const uint8_t* first = &texels[3 * x];
        const uint8_t* second = &texels[15 + 3 * x];
        EXPECT_EQ(pixel(x, 1), (Rgba{first[0], first[1], first[2], 255})) << x;
        EXPECT_EQ(pixel(x, 0), (Rgba{second[0], second[1], second[2], 255})) << x;
    }
    EXPECT_EQ(pixel(5, 0), (Rgba{0, 0, 0, 0})); // outside the viewport
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLBackendTest, MeshColoursModulateAndNothingIsDrawnWithoutATexture)
{
    prepare(2, 2, GL_RGBA, std::vector<uint8_t>(16, 200));
    MeshPtr plain(createGridMesh(&renderContext, 2, 2, false));
    MeshPtr coloured(createGridMesh(&renderContext, 2, 2, true));
    setBlendMode(&renderContext, false, 0);

    bindTexture(&renderContext, nullptr);
    drawGridMesh(&renderContext, plain.get());
    EXPECT_EQ(pixel(0, 0), (Rgba{0, 0, 0, 0}));

    bindTexture(&renderContext, texture);
    // Texel times colour, written without blending: 200 * 1 for red and 200 * 0.5 = 100 for alpha.
    const float red[4] = {1, 0, 0, 0.5f};
    setGridMeshColor(&renderContext, plain.get(), red);
    drawGridMesh(&renderContext, plain.get());
    EXPECT_EQ(pixel(0, 0), (Rgba{200, 0, 0, 100}));

    const float green[4] = {0, 1, 0, 1};
    setGridMeshColor(&renderContext, coloured.get(), green);
    // Drawn over the red mesh without a clear: blending is off, so it replaces the pixels. This
    // mesh carries colours per vertex, and its vertex colours were never set, so the pure green
    // result also shows that they start out white.
    drawGridMesh(&renderContext, coloured.get());
    EXPECT_EQ(pixel(1, 1), (Rgba{0, 200, 0, 200}));

    // Deleting the bound texture forgets it: later draws draw nothing.
    deleteTexture(texture);
    // Keeps TearDown from deleting the same texture a second time.
    texture = nullptr;
    EXPECT_EQ(boundTexture(), nullptr);
    glClear(GL_COLOR_BUFFER_BIT);
    drawGridMesh(&renderContext, plain.get());
    EXPECT_EQ(pixel(0, 0), (Rgba{0, 0, 0, 0}));
}

// Reads the mode of the active texture unit as the last call left it.
GLint textureEnvironment()
{
    GLint mode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    return mode;
}

// A white mesh draws its texels as they are; a coloured mesh drawn after it
// is modulated still, and so is the overlay quad.
TEST_F(GLBackendTest, WhiteDrawsTheTexelsAndColouredDrawsStayModulated)
{
    prepare(2, 2, GL_RGBA, std::vector<uint8_t>(16, 200));
    MeshPtr mesh(createGridMesh(&renderContext, 2, 2, false));
    setBlendMode(&renderContext, false, 0);
    bindTexture(&renderContext, texture);
    const float white[4] = {1, 1, 1, 1};
    const float red[4] = {1, 0, 0, 0.5f};
    setGridMeshColor(&renderContext, mesh.get(), white);
    drawGridMesh(&renderContext, mesh.get());
    EXPECT_EQ(pixel(0, 0), (Rgba{200, 200, 200, 200}));
    setGridMeshColor(&renderContext, mesh.get(), red);
    drawGridMesh(&renderContext, mesh.get());
    EXPECT_EQ(pixel(0, 0), (Rgba{200, 0, 0, 100}));

    // A white draw comes right before the overlay, so the overlay cannot rely on a mode left by a
    // coloured draw. The mode is not checked straight after a white draw, only after the calls
    // that must end in GL_MODULATE.
    setGridMeshColor(&renderContext, mesh.get(), white);
    drawGridMesh(&renderContext, mesh.get());
    glClear(GL_COLOR_BUFFER_BIT);
    drawOverlayQuad(&renderContext, texture, 0, 0.5f);
    // The overlay's alpha is 200 * 0.5 = 100, and blending multiplies it by itself: 100 * 100 /
    // 255 = 39.2, stored as 39. Without modulation it would be 200 * 200 / 255, about 157.
    EXPECT_EQ(pixel(0, 0)[3], 39) << "alpha 200 x 0.5, blended over 0";
    EXPECT_EQ(textureEnvironment(), GL_MODULATE);

    drawGridMesh(&renderContext, mesh.get());
    restoreTextureModulation(&renderContext);
    EXPECT_EQ(textureEnvironment(), GL_MODULATE);
}

GLint integer(GLenum name)
{
    // GL leaves the value alone when a query fails, and -1 matches none of the expected constants.
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

TEST_F(GLBackendTest, StencilModesMaskWhatIsDrawn)
{
    // The view has no stencil buffer; give it one for this test.
    GLuint depthStencil = 0;
    glGenRenderbuffersOES(1, &depthStencil);
    glBindRenderbufferOES(GL_RENDERBUFFER_OES, depthStencil);
    glRenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_DEPTH24_STENCIL8_OES, width, height);
    // One packed buffer serves both attachments. It takes the place of the view's own depth
    // buffer, which is attached again at the end of the test.
    glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, depthStencil);
    glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_STENCIL_ATTACHMENT_OES, GL_RENDERBUFFER_OES, depthStencil);
    ASSERT_EQ(glCheckFramebufferStatusOES(GL_FRAMEBUFFER_OES), GLenum(GL_FRAMEBUFFER_COMPLETE_OES));
    // New renderbuffer storage has undefined contents, so the stencil must be cleared before the
    // first masked draw.
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);

    prepare(1, 1, GL_RGBA, {255, 255, 255, 255});
    MeshPtr mesh(createGridMesh(&renderContext, 1, 1, false));
    setBlendMode(&renderContext, false, 0);
    bindTexture(&renderContext, texture);
    // Draws over the first `pixels` pixels of the bottom row in `mode`.
    auto drawOver = [&](int32_t pixels, int32_t mode) {
        setStencilMode(&renderContext, mode);
        zuSetViewport(&renderContext, 0, 0, pixels, 1);
        drawGridMesh(&renderContext, mesh.get());
    };
    // Clears only the colour afterwards. The stencil survives from step to step, which the
    // sequence below depends on.
    auto drawnPixels = [&] {
        std::string drawn;
        for (int x = 0; x < 4; ++x)
            drawn += pixel(x, 0)[0] == 255 ? '#' : '.';
        glClear(GL_COLOR_BUFFER_BIT);
        return drawn;
    };

    // The stencil over the four pixels goes from 0000 to 1100 here. STENCIL_INSIDE_ZERO draws
    // where it is 0 and leaves it unchanged; STENCIL_WRITE_ZERO over one pixel makes it 0100, so
    // the next masked draw skips only the second pixel.
    drawOver(2, STENCIL_WRITE_ONE);
    EXPECT_EQ(drawnPixels(), "##.."); // drawn, and the stencil is 1 there
    drawOver(4, STENCIL_INSIDE_ZERO);
    EXPECT_EQ(drawnPixels(), "..##");
    drawOver(1, STENCIL_WRITE_ZERO);
    EXPECT_EQ(drawnPixels(), "#..."); // drawn, and the stencil is 0 again
    drawOver(4, STENCIL_INSIDE_ZERO);
    EXPECT_EQ(drawnPixels(), "#.##");
    drawOver(4, -1); // off
    EXPECT_EQ(drawnPixels(), "####");
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    drawOver(4, 2); // any other mode is off too
    EXPECT_EQ(drawnPixels(), "####");

    // The view gets its depth buffer back and loses the stencil before the temporary buffer is
    // deleted, so the framebuffer never refers to a deleted one.
    glFramebufferRenderbufferOES(
        GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, view.depthRenderbuffer);
    glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_STENCIL_ATTACHMENT_OES, GL_RENDERBUFFER_OES, 0);
    glDeleteRenderbuffersOES(1, &depthStencil);
}

TEST_F(GLBackendTest, BlendModes)
{
    // A threshold above 0 turns on the alpha test along with blending. The comparison is
    // GL_GREATER, so a fragment of alpha exactly 0.25 is discarded too.
    setBlendMode(&renderContext, true, 0.25f);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(integer(GL_BLEND_SRC), GL_SRC_ALPHA);
    EXPECT_EQ(integer(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_EQ(integer(GL_ALPHA_TEST_FUNC), GL_GREATER);
    GLfloat reference = 0;
    glGetFloatv(GL_ALPHA_TEST_REF, &reference);
    EXPECT_FLOAT_EQ(reference, 0.25f);

    setBlendMode(&renderContext, true, 0);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));

    // The threshold counts only while blending is on: without it the alpha test stays off even at
    // 0.25.
    setBlendMode(&renderContext, false, 0.25f);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
}

// A fragment of alpha 0 changes nothing only when blending keeps the colour
// and nothing writes depth or stencil for it.
TEST_F(GLBackendTest, WhenAlphaZeroLeavesTheFrameAsItWas)
{
    // `leaves` is the expected answer; the other fields are the state to set up.
    struct Case {
        bool blend;
        float threshold;
        int32_t stencil;
        bool depthTest;
        bool leaves;
    };
    const Case cases[] = {
        {true, 0, -1, false, true},                  // blended over, nothing else written
        {true, 0, STENCIL_INSIDE_ZERO, false, true}, // the stencil is kept
        {false, 0, -1, false, false},                // the colour is replaced
        {true, 0, -1, true, false},                  // depth is written
        {true, 0, STENCIL_WRITE_ZERO, false, false}, // the stencil is written
        {true, 0, STENCIL_WRITE_ONE, false, false},
        {true, 0.1f, STENCIL_WRITE_ONE, true, true}, // the alpha test discards the fragment
        {false, 0.1f, -1, false, false},             // no alpha test without blending
    };
    for (const Case& c : cases) {
        setBlendMode(&renderContext, c.blend, c.threshold);
        setStencilMode(&renderContext, c.stencil);
        // The answer combines the blend and stencil modes set just above with the depth flag
        // passed in. In the case with threshold 0.1, alpha 0 fails the alpha test, which GL
        // applies before the stencil and depth tests, so neither buffer is written although both
        // writes are asked for.
        EXPECT_EQ(alphaZeroLeavesFrame(c.depthTest), c.leaves)
            << c.blend << " " << c.threshold << " " << c.stencil << " " << c.depthTest;
    }
    // The fixture's TearDown does not reset the stencil mode, so it is switched off here.
    setStencilMode(&renderContext, -1);
}

TEST_F(GLBackendTest, ViewportProjectionAndDepthReset)
{
    renderContext.viewTranslation[0] = 0.5f;
    renderContext.viewRotationAngle = 90.0f;
    renderContext.viewRotationAxis[2] = 1.0f;
    zuSetViewport(&renderContext, 10, 20, 30, 40);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{10, 20, 30, 40}));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(integer(GL_CULL_FACE_MODE), GL_BACK);
    // Ortho(-2..2, -2..2, -100..100) x translate(0.5, 0, 0) x rotate(90 about z).
    GLfloat projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    // Column by column. The scale is 2 / 4 = 0.5 in x and y and -2 / 200 = -0.01 in z; the quarter
    // turn moves the 0.5 entries off the diagonal, and the translation becomes 0.5 * 0.5 = 0.25.
    // The tolerance is needed because the cosine of 90 degrees does not come out as exactly 0 in
    // floating point.
    const float expected[16] = {0, 0.5f, 0, 0, -0.5f, 0, 0, 0, 0, 0, -0.01f, 0, 0.25f, 0, 0, 1};
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(projection[k], expected[k], 1e-6f) << k;

    // A depth-tested draw leaves the depth test off again when the context
    // asks for it.
    prepare(1, 1, GL_RGBA, {255, 255, 255, 255});
    MeshPtr mesh(createGridMesh(&renderContext, 1, 1, false));
    bindTexture(&renderContext, texture);
    // Zero comes first and leaves the depth test on, so the second pass shows that it is the draw
    // that switches it off.
    for (int32_t reset : {0, 1}) {
        renderContext.resetDepthTest = reset;
        drawGridMeshDepth(&renderContext, mesh.get(), true);
        EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), reset == 0) << reset;
    }
}

TEST_F(GLBackendTest, CallLogRecordsTheBackendsWorkInOrder)
{
    GLCallLog log;
    setGLCallLog(&log);
    prepare(1, 1, GL_RGBA, {255, 255, 255, 255});
    MeshPtr first(createGridMesh(&renderContext, 1, 1, false));
    MeshPtr second(createGridMesh(&renderContext, 2, 1, false));
    setStencilMode(&renderContext, 1);
    setBlendMode(&renderContext, true, 0.5f);
    bindTexture(&renderContext, texture);
    drawGridMeshDepth(&renderContext, first.get(), true);
    bindTexture(&renderContext, nullptr);
    drawGridMesh(&renderContext, second.get()); // no texture: not drawn, not logged
    bindTexture(&renderContext, texture);
    setStencilMode(&renderContext, 3);
    drawGridMesh(&renderContext, second.get());

    std::vector<GLCall> calls;
    for (const GLCallRecord& entry : log.calls)
        calls.push_back(entry.call);
    // Unbinding is logged as a bindTexture like any other, while creating a mesh leaves no entry.
    EXPECT_EQ(calls,
        (std::vector<GLCall>{GLCall::uploadTexture, GLCall::setViewport, GLCall::loadModelViewMatrix,
            GLCall::setStencilMode, GLCall::setBlendMode, GLCall::bindTexture, GLCall::drawMesh, GLCall::bindTexture,
            GLCall::bindTexture, GLCall::setStencilMode, GLCall::drawMesh}));
    EXPECT_EQ(log.calls[0].texture, *texture);
    EXPECT_EQ(log.calls[1].rect[2], 1);
    EXPECT_EQ(log.calls[2].matrix[0], 2.0f);

    // Each draw entry carries the state in force at that draw, so one entry can be checked without
    // replaying the calls before it. The second shows stencil mode 3 and no depth test, though the
    // first draw had used one.
    const std::vector<GLCallRecord> draws = log.draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].mesh, first.get());
    EXPECT_EQ(draws[0].texture, *texture);
    EXPECT_EQ(draws[0].stencilMode, 1);
    EXPECT_TRUE(draws[0].blend);
    EXPECT_EQ(draws[0].alphaThreshold, 0.5f);
    EXPECT_TRUE(draws[0].depthTest);
    EXPECT_EQ(draws[1].mesh, second.get());
    EXPECT_EQ(draws[1].stencilMode, 3);
    EXPECT_FALSE(draws[1].depthTest);

    // Once detached, the log must not grow: the bind that follows leaves its size unchanged.
    setGLCallLog(nullptr);
    bindTexture(&renderContext, texture);
    EXPECT_EQ(log.calls.size(), calls.size());
}

TEST_F(GLBackendTest, ApplyModelMatrixLoadsTheModelview)
{
    // Saved before zuInit and put back at the end, so that the global does not go on pointing at
    // this fixture's context after the test.
    RenderContext* kept = runtimeRenderContext;
    ASSERT_EQ(zuInit(&renderContext, nullptr), 1);
    setModelMatrix(0, 0, 0, 0, 0, 0, 0.25f, 0, kModelDepthOffset + 0.5);
    applyModelMatrix();
    GLfloat modelview[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    float model[16];
    getModelMatrix(model);
    // Exact comparison holds because the matrix should be loaded as it is, not multiplied onto the
    // current one. Element 12 is the x translation in GL's column order.
    EXPECT_EQ(std::vector<float>(modelview, modelview + 16), std::vector<float>(model, model + 16));
    EXPECT_EQ(modelview[12], 0.25f);
    runtimeRenderContext = kept;
}

} // namespace
} // namespace runtime
