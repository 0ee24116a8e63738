// Render targets on a real GL context, through the framebuffer object and by copying from
// the back buffer: layers draw known pictures into textures, cube faces and tiles, and the
// tests read the pixels back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "frame/targets.h"
#include "frame/timeline.h"
#include "gl/gl_harness.h"
#include "model/pool.h"
#include "texture/image_texture.h"

using namespace korvane;
using namespace korvane::gltest;

namespace {

const Rgb kBlack{0, 0, 0};
const Rgb kRed{255, 0, 0};
const Rgb kGreen{0, 255, 0};
const Rgb kBlue{0, 0, 255};
const Rgb kWhite{255, 255, 255};
const Rgb kGrey{128, 128, 128};
// One colour per cube pass, indexed by pass number 0 to 5, so each face or tile read back shows
// which pass drew it.
const Rgb kPassColours[6] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                             {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};

// Only the render type, target handle and clear flags are set; every other Layer field keeps its
// default. The tests pass clear flags 1 or 1 | 2 for the layers whose clears they check.
Layer LayerOf(RenderType type, uint16_t rtex, uint8_t clear_flags = 0) {
    Layer layer;
    layer.render_type = type;
    layer.rtex = rtex;
    layer.clear_flags = clear_flags;
    return layer;
}

// Same field order as GL's viewport and scissor queries: the lower-left corner, then the size.
struct GlRect {
    GLint x, y, width, height;
};
// Reads the viewport that the target code left in place, so a test can check where the next draw
// lands without drawing.
GlRect CurrentViewport() {
    GLint v[4];
    glGetIntegerv(GL_VIEWPORT, v);
    return {v[0], v[1], v[2], v[3]};
}
GlRect CurrentScissorBox() {
    GLint v[4];
    glGetIntegerv(GL_SCISSOR_BOX, v);
    return {v[0], v[1], v[2], v[3]};
}
// Name 0 is the window's own framebuffer. The copy path always leaves 0 bound, and so does every
// finished target.
GLint BoundFramebuffer() {
    GLint name = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &name);
    return name;
}

// Each field is checked on its own, so a failure shows which of x, y, width or height differs.
void ExpectRect(const GlRect& rect, GLint x, GLint y, GLint width, GLint height) {
    EXPECT_EQ(rect.x, x);
    EXPECT_EQ(rect.y, y);
    EXPECT_EQ(rect.width, width);
    EXPECT_EQ(rect.height, height);
}

// After a target is finished, layers draw into the window's picture and their clears stay
// off the letterbox bars.
void ExpectDrawingIntoWindow() {
    const Viewport& v = WindowViewport();
    EXPECT_EQ(BoundFramebuffer(), 0);
    ExpectRect(CurrentViewport(), v.x, v.y, v.width, v.height);
    ExpectRect(CurrentScissorBox(), v.x, v.y, v.width, v.height);
    // Scissoring must be on because glClear ignores the viewport. Only the scissor box keeps a
    // layer's clear off the letterbox bars.
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    // Both flags false: no target is open and drawing is not being thrown away, so the next layer
    // reaches the window.
    EXPECT_FALSE(GetRenderTargetState().target_active);
    EXPECT_FALSE(GetRenderTargetState().drawing_nowhere);
}

// The window's picture centre and a point in the bar below it.
Rgb WindowCentre() {
    return WindowPixel(kWindowWidth / 2, kWindowHeight / 2);
}
Rgb WindowBar() {
    return WindowPixel(5, 5);
}

// The test parameter picks the path: true runs each test through framebuffer objects, false
// through copies from the back buffer.
class RenderTargets : public testing::TestWithParam<bool> {
  protected:
    // The pools are made fresh for each test. Destroying a pool releases its GL objects, as
    // TargetRecords checks for images.
    std::unique_ptr<ResourcePool<ImageTexture>> images = CreatePool<ResourcePool<ImageTexture>>();
    std::unique_ptr<ResourcePool<CubeMapTexture>> cubes =
        CreatePool<ResourcePool<CubeMapTexture>>();

    void SetUp() override {
        ASSERT_TRUE(GlReady()) << GlFailure();
        // Only the framebuffer variant needs the extension; the copy variant runs on any driver.
        if (Fbo() && !GetRenderCaps().fbo)
            GTEST_SKIP() << "the driver has no framebuffer objects";
        ResetWindow();
    }
    // Rebinds the window framebuffer so that a test failing inside a target does not leave the
    // next test drawing into it.
    void TearDown() override { BindWindowFramebuffer(); }

    bool Fbo() const { return GetParam(); }
    // npot decides whether the caps allow non-power-of-two sizes. This changes the sizes chosen
    // for quarter-screen and copied targets.
    void BeginFrame(bool npot = true) {
        BeginFrameTargets(FrameSettings{kWindowWidth, kWindowHeight, WindowViewport(),
                                        CapsWith(Fbo(), npot), Renderer::kGlsl});
        // Without this assert, every later expectation could silently be testing the other path.
        ASSERT_EQ(GetRenderTargetState().fbo, Fbo());
    }
    ImageTexture& Image(uint16_t handle) { return *PoolGet(*images, handle); }
};

// Names the two instances Framebuffer and Copy in test output instead of true and false.
INSTANTIATE_TEST_SUITE_P(Paths, RenderTargets, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Framebuffer" : "Copy");
                         });

TEST_P(RenderTargets, RenderToTextureDrawsIntoTheTextureThenTheWindowAgain) {
    // 64 x 32 fits the window, so the target keeps its size. The mipmapped filter lets the test
    // check that drawing into it drops the filter to linear.
    uint16_t t = AddImage(*images, 64, 32, kFilterMipmapped);
    BeginFrame();
    SelectLayerTarget(LayerOf(RenderType::kRenderToTexture, t), *images);
    EXPECT_TRUE(GetRenderTargetState().target_active);
    EXPECT_EQ(GetRenderTargetState().current_target, t);
    // Inside a texture target the viewport is the texture's size at the origin and scissoring is
    // off, so a clear covers the whole texture.
    ExpectRect(CurrentViewport(), 0, 0, 64, 32);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    // The copy path draws into the back buffer, so no framebuffer object is bound there.
    EXPECT_EQ(BoundFramebuffer() != 0, Fbo());
    // A known picture: red with a green upper-right quarter. The clear is what a layer's
    // flags do; without the framebuffer it covers the whole back buffer.
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    FillViewport(kRed);
    // GL's origin is at the lower left, so the 32 x 16 rectangle at (32, 16) is the upper-right
    // quarter of 64 x 32. That makes (32, 16) and (63, 31) green and (31, 15) red.
    FillRect(32, 16, 32, 16, kGreen);

    // The texture is read only after this plain layer ends the target.
    SelectLayerTarget(LayerOf(RenderType::kSimpleRender, 0), *images);
    ExpectDrawingIntoWindow();
    EXPECT_EQ(GetRenderTargetState().current_target, 0u);

    ImageTexture& image = Image(t);
    EXPECT_EQ(image.width, 64u) << "a target that fits is not remade";
    EXPECT_EQ(image.height, 32u);
    TextureImage picture = ReadTexture(image.gl_texture);
    EXPECT_EQ(picture.At(0, 0), kRed);
    EXPECT_EQ(picture.At(31, 15), kRed);
    EXPECT_EQ(picture.At(32, 16), kGreen);
    EXPECT_EQ(picture.At(63, 31), kGreen);
    // A mipmapped texture drawn into is sampled from its level 0 only.
    EXPECT_EQ(image.filter, kFilterLinear);
    GLint min_filter = 0;
    // The GL parameter is read as well as the record's filter, since the two are checked
    // separately.
    glBindTexture(GL_TEXTURE_2D, image.gl_texture);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min_filter);
    EXPECT_EQ(min_filter, GL_LINEAR);
    // Only the framebuffer path keeps a depth renderbuffer and leaves the window's picture alone.
    // On the copy path the layers drew into the back buffer.
    if (Fbo()) {
        EXPECT_NE(image.depth_renderbuffer, 0u);
        EXPECT_EQ(WindowCentre(), kBlack) << "the window is untouched by the target's layers";
    }
    // This is checked on both paths, including the copy path, where the clear covered the whole
    // back buffer.
    EXPECT_EQ(WindowBar(), kBlack) << "the letterbox bars stay black";
}

TEST_P(RenderTargets, QuarterScreenTargetsTakeHalfTheWindow) {
    // With npot the target is half the window in each direction, 160 x 120. Without it the sizes
    // are 128 and 64, the largest powers of two not above 160 and 120.
    const struct {
        bool npot;
        uint32_t width, height;
    } cases[] = {{true, 160, 120}, {false, 128, 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.npot ? "npot" : "power of two");
        // The 16 x 16 image matches neither size, so the layer must remake it.
        uint16_t t = AddImage(*images, 16, 16, kFilterNearest);
        BeginFrame(c.npot);
        SelectLayerTarget(LayerOf(RenderType::kRenderToQuarterScreenTexture, t), *images);
        ImageTexture& image = Image(t);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        // The remade record has three channels and a CPU copy of width × height × 3 bytes, for
        // example 160 × 120 × 3 = 57600.
        EXPECT_EQ(image.channels, 3u);
        EXPECT_EQ(image.filter, kFilterLinear);
        EXPECT_EQ(image.pixels.size(), size_t{c.width} * c.height * 3);
        ExpectRect(CurrentViewport(), 0, 0, static_cast<GLint>(c.width),
                   static_cast<GLint>(c.height));
        FillViewport(kBlue);
        // White at (0, 0) and blue at the far corner show the texture's orientation and that all
        // of it was written.
        FillRect(0, 0, 1, 1, kWhite);
        SelectLayerTarget(LayerOf(RenderType::kSimpleRender, 0), *images);
        TextureImage picture = ReadTexture(image.gl_texture);
        EXPECT_EQ(picture.width, static_cast<int>(c.width));
        EXPECT_EQ(picture.height, static_cast<int>(c.height));
        EXPECT_EQ(picture.At(0, 0), kWhite);
        EXPECT_EQ(picture.At(picture.width - 1, picture.height - 1), kBlue);
        // Each case starts from a reset window so the second case cannot see the first one's
        // picture.
        ResetWindow();
    }
}

TEST_P(RenderTargets, CopiedTargetsAreRemadeToFitTheWindow) {
    const struct {
        bool npot;
        uint32_t copy_width, copy_height;
    } cases[] = {{true, 320, 240}, {false, 256, 128}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.npot ? "npot" : "power of two");
        // 1024 x 1024 is larger than the window. The framebuffer keeps that size. A copy shrinks
        // it to 320 x 240 with npot, or to 256 x 128, the largest powers of two not above 320 and
        // 240.
        uint16_t t = AddImage(*images, 1024, 1024, kFilterLinear);
        BeginFrame(c.npot);
        SelectLayerTarget(LayerOf(RenderType::kRenderToTexture, t), *images);
        ImageTexture& image = Image(t);
        // Only a target copied from the back buffer must fit in the window.
        uint32_t width = Fbo() ? 1024 : c.copy_width;
        uint32_t height = Fbo() ? 1024 : c.copy_height;
        EXPECT_EQ(image.width, width);
        EXPECT_EQ(image.height, height);
        FillViewport(kGreen);
        // The red pixel sits in the target's last row and column, so a copy taken from the wrong
        // place or cut short would miss it.
        FillRect(static_cast<int>(width) - 1, static_cast<int>(height) - 1, 1, 1, kRed);
        SelectLayerTarget(LayerOf(RenderType::kSimpleRender, 0), *images);
        TextureImage picture = ReadTexture(image.gl_texture);
        EXPECT_EQ(picture.width, static_cast<int>(width));
        EXPECT_EQ(picture.height, static_cast<int>(height));
        EXPECT_EQ(picture.At(0, 0), kGreen);
        EXPECT_EQ(picture.At(picture.width - 1, picture.height - 1), kRed);
        ResetWindow();
    }
}

TEST_P(RenderTargets, CubemapToTextureDrawsSixTiles) {
    // A third of 192 and a half of 128 are both in the 64 class: tiles of 64 x 64.
    uint16_t t = AddImage(*images, 192, 128, kFilterLinear);
    BeginFrame();
    SelectLayerTarget(LayerOf(RenderType::kCubemapToTexture, t), *images);
    for (int pass = 0; pass < 6; ++pass) {
        // The camera angles returned for each pass must match the entry for that pass in
        // kCubeTilePasses.
        CameraAngles angles = SelectCubeTile(pass, *images);
        EXPECT_EQ(angles.z, kCubeTilePasses[pass].angles.z);
        EXPECT_EQ(angles.x, kCubeTilePasses[pass].angles.x);
        EXPECT_EQ(angles.y, kCubeTilePasses[pass].angles.y);
        ExpectRect(CurrentViewport(), 64 * (pass % 3), 64 * (pass / 3), 64, 64);
        FillViewport(kPassColours[pass]);
    }
    SelectLayerTarget(LayerOf(RenderType::kSimpleRender, 0), *images);
    TextureImage picture = ReadTexture(Image(t).gl_texture);
    for (int pass = 0; pass < 6; ++pass) {
        int x = 64 * (pass % 3), y = 64 * (pass / 3);
        EXPECT_EQ(picture.At(x, y), kPassColours[pass]) << "pass " << pass;
        EXPECT_EQ(picture.At(x + 63, y + 63), kPassColours[pass]) << "pass " << pass;
    }
}

// A cube layer after a texture layer: the texture keeps its own picture on both paths (the
// copy path copies it out before the cube's passes draw over the back buffer).
TEST_P(RenderTargets, CubeLayerAfterATextureLayerLeavesTheTexturesPicture) {
    uint16_t t = AddImage(*images, 64, 32, kFilterLinear);
    uint16_t c = AddCube(*cubes, 32);
    BeginFrame();
    SelectLayerTarget(LayerOf(RenderType::kRenderToTexture, t), *images);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Clear flag 1 with a blue clear colour: if the cube's clear reached the texture, the red
    // would turn blue.
    Layer cube = LayerOf(RenderType::kRenderToCubemap, c, 1);
    glClearColor(0, 0, 1, 1);
    BeginCubeMap(cube, *cubes, *images);
    for (int pass = 0; pass < 6; ++pass)
        SelectCubeFace(pass, cube);
    FinishCubeMap();
    // The texture is read only after the frame ends, so a copy taken late from the blue back
    // buffer would show.
    FinishFrameTargets(*images);
    TextureImage picture = ReadTexture(Image(t).gl_texture);
    EXPECT_EQ(picture.At(0, 0), kRed);
    EXPECT_EQ(picture.At(63, 31), kRed);
}

// A cube layer after a track that drew into the window, in the frame renderer's order: the
// layer's clear before its passes reaches the window on both paths, and the copy path's last
// pass, drawn in the back buffer, does not stay there. The window shows the same either way.
TEST_P(RenderTargets, ACubeLayersClearReachesTheWindowOnBothPaths) {
    uint16_t c = AddCube(*cubes, 32);
    BeginFrame();
    FillViewport(kGreen); // the track before
    // Both flags are set. The test then issues the colour and depth clears itself, after
    // BeginCubeMap, as the frame renderer does.
    Layer layer = LayerOf(RenderType::kRenderToCubemap, c, 1 | 2);
    glClearColor(0, 0, 1, 1);
    BeginCubeMap(layer, *cubes, *images);
    glClear(GL_COLOR_BUFFER_BIT);
    glClear(GL_DEPTH_BUFFER_BIT);
    for (int pass = 0; pass < 6; ++pass) {
        SelectCubeFace(pass, layer);
        FillViewport(kPassColours[pass]);
    }
    FinishCubeMap();
    ExpectDrawingIntoWindow();
    for (int pass = 0; pass < 6; ++pass) {
        TextureImage face = ReadTexture(PoolGet(*cubes, c)->gl_texture, kCubeFacePasses[pass].face);
        EXPECT_EQ(face.At(0, 0), kPassColours[pass]) << "pass " << pass;
        EXPECT_EQ(face.At(31, 31), kPassColours[pass]) << "pass " << pass;
    }
    // The centre holds the layer's blue clear, not the green track before it and not a pass
    // colour.
    EXPECT_EQ(WindowCentre(), kBlue);
    // The corner of the picture where the copy path draws the faces.
    EXPECT_EQ(WindowPixel(0, WindowViewport().y), kBlue);
    // (31, 31) lies inside a 32-pixel face drawn at the picture's lower left, so the last pass's
    // colour would show here if it stayed.
    EXPECT_EQ(WindowPixel(31, 31), kBlue);
    EXPECT_EQ(WindowBar(), kBlack);
    // The opposite corner, like the bar below, stays black.
    EXPECT_EQ(WindowPixel(kWindowWidth - 1, kWindowHeight - 1), kBlack);
}

TEST_P(RenderTargets, RenderToCubemapDrawsTheSixFaces) {
    uint16_t c = AddCube(*cubes, 32);
    Layer layer = LayerOf(RenderType::kRenderToCubemap, c, 1 | 2);
    BeginFrame();
    BeginCubeMap(layer, *cubes, *images);
    // A cube face target is the face size at the origin with scissoring off, like a texture
    // target.
    ExpectRect(CurrentViewport(), 0, 0, 32, 32);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    for (int pass = 0; pass < 6; ++pass) {
        // Each face is cleared by the layer's flags, then drawn.
        glClearColor(kPassColours[pass].r / 255.0f, kPassColours[pass].g / 255.0f,
                     kPassColours[pass].b / 255.0f, 1.0f);
        CameraAngles angles = SelectCubeFace(pass, layer);
        EXPECT_EQ(angles.z, kCubeFacePasses[pass].angles.z);
        EXPECT_EQ(angles.x, kCubeFacePasses[pass].angles.x);
        EXPECT_EQ(angles.y, kCubeFacePasses[pass].angles.y);
        FillRect(0, 0, 8, 8, kWhite);
    }
    FinishCubeMap();
    ExpectDrawingIntoWindow();

    const CubeMapTexture& cube = *PoolGet(*cubes, c);
    if (Fbo()) {
        EXPECT_NE(cube.depth_renderbuffer, 0u);
    }
    for (int pass = 0; pass < 6; ++pass) {
        // kCubeFacePasses gives the cube face each pass draws into, so each face is read against
        // the colour of its pass.
        TextureImage face = ReadTexture(cube.gl_texture, kCubeFacePasses[pass].face);
        EXPECT_EQ(face.At(0, 0), kWhite) << "pass " << pass;
        EXPECT_EQ(face.At(31, 31), kPassColours[pass]) << "pass " << pass;
    }
    // Layers drawing into the window after the cube clear only its picture.
    glClearColor(0, 0, 1, 1);
    // After FinishCubeMap the scissor box is back on the picture, so this clear turns only the
    // picture blue.
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(WindowCentre(), kBlue);
    EXPECT_EQ(WindowBar(), kBlack);
    EXPECT_EQ(WindowPixel(kWindowWidth - 1, kWindowHeight - 1), kBlack);
}

TEST_P(RenderTargets, LayersWithNothingToDrawIntoDrawNowhere) {
    uint16_t cube = AddCube(*cubes, 32);
    uint16_t image = AddImage(*images, 64, 64, kFilterLinear);
    glClearColor(1, 0, 0, 1);
    // Draws and clears red. If either reached the window, its black centre would change.
    auto expect_window_untouched = [&] {
        FillViewport(kRed);
        glClear(GL_COLOR_BUFFER_BIT);
        EXPECT_EQ(WindowCentre(), kBlack);
        EXPECT_EQ(WindowBar(), kBlack);
    };
    // Neither 0 nor 99 names the one cube in the pool, so in both cases the cube layer and each of
    // its passes must draw nowhere.
    for (uint16_t rtex : {uint16_t{0}, uint16_t{99}}) {
        SCOPED_TRACE("cube layer with rtex " + std::to_string(rtex));
        BeginFrame();
        Layer layer = LayerOf(RenderType::kRenderToCubemap, rtex, 1);
        BeginCubeMap(layer, *cubes, *images);
        expect_window_untouched();
        for (int pass = 0; pass < 6; ++pass) {
            SelectCubeFace(pass, layer);
            expect_window_untouched();
        }
        FinishCubeMap();
        ExpectDrawingIntoWindow();
        FinishFrameTargets(*images);
    }
    {
        SCOPED_TRACE("cubemap to texture without a target");
        BeginFrame();
        SelectLayerTarget(LayerOf(RenderType::kCubemapToTexture, 0), *images);
        SelectCubeTile(0, *images);
        expect_window_untouched();
        SelectLayerTarget(LayerOf(RenderType::kSimpleRender, 0), *images);
        ExpectDrawingIntoWindow();
        FinishFrameTargets(*images);
    }
    for (RenderType type : {RenderType::kRenderToTexture, RenderType::kCubemapToTexture,
                            RenderType::kRenderToQuarterScreenTexture}) {
        SCOPED_TRACE("a target handle that names nothing, type " +
                     std::to_string(static_cast<int>(type)));
        BeginFrame();
        // Handle 77 names no image. The layer discards its drawing instead of falling back to the
        // window.
        SelectLayerTarget(LayerOf(type, 77), *images);
        EXPECT_TRUE(GetRenderTargetState().drawing_nowhere);
        expect_window_untouched();
        // A frame that ends so leaves nothing behind.
        FinishFrameTargets(*images);
        ExpectDrawingIntoWindow();
    }
    // After every case, the image no layer drew into still holds its grey, and the cube's face is
    // still black.
    EXPECT_EQ(ReadTexture(Image(image).gl_texture).At(0, 0), kGrey);
    EXPECT_EQ(
        ReadTexture(PoolGet(*cubes, cube)->gl_texture, GL_TEXTURE_CUBE_MAP_NEGATIVE_X).At(0, 0),
        kBlack);
    // The window is drawn into again.
    glClear(GL_COLOR_BUFFER_BIT);
    // The red clear colour set at the start is still current, so this clear shows the window is
    // written to again.
    EXPECT_EQ(WindowCentre(), kRed);
    EXPECT_EQ(WindowBar(), kBlack);
}

TEST_P(RenderTargets, TargetHandleZeroKeepsTheTargetAsItWas) {
    uint16_t t = AddImage(*images, 64, 64, kFilterLinear);
    BeginFrame();
    SelectLayerTarget(LayerOf(RenderType::kRenderToTexture, t), *images);
    FillViewport(kRed);
    // On a texture layer, handle 0 keeps the open target. The green left half goes into the same
    // texture, over the red.
    SelectLayerTarget(LayerOf(RenderType::kRenderToTexture, 0), *images);
    EXPECT_TRUE(GetRenderTargetState().target_active);
    EXPECT_EQ(GetRenderTargetState().current_target, t);
    ExpectRect(CurrentViewport(), 0, 0, 64, 64);
    FillRect(0, 0, 32, 64, kGreen);
    SelectLayerTarget(LayerOf(RenderType::kSimpleRender, 0), *images);
    TextureImage picture = ReadTexture(Image(t).gl_texture);
    EXPECT_EQ(picture.At(0, 0), kGreen);
    EXPECT_EQ(picture.At(63, 0), kRed);
}

TEST_P(RenderTargets, AFrameEndingInATargetFinishesIt) {
    // Mipmapped, to check that a target ended by the frame's end also switches to linear.
    uint16_t t = AddImage(*images, 64, 64, kFilterMipmapped);
    BeginFrame();
    SelectLayerTarget(LayerOf(RenderType::kRenderToTexture, t), *images);
    FillViewport(kRed);
    FinishFrameTargets(*images);
    ExpectDrawingIntoWindow();
    EXPECT_EQ(ReadTexture(Image(t).gl_texture).At(63, 63), kRed);
    EXPECT_EQ(Image(t).filter, kFilterLinear);

    // The next frame's first window layer draws into the window, not into the texture.
    ResetWindow();
    BeginFrame();
    SelectLayerTarget(LayerOf(RenderType::kSimpleRender, 0), *images);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    FillRect(0, 0, 10, 10, kGreen);
    EXPECT_EQ(WindowCentre(), kBlue);
    EXPECT_EQ(WindowBar(), kBlack);
    // WindowViewport().y is the picture's bottom row, so the 10 x 10 green square is at the
    // picture's lower-left corner.
    EXPECT_EQ(WindowPixel(0, WindowViewport().y), kGreen);
    // The texture still holds the red from the last frame, so the window layer's drawing did not
    // reach it.
    EXPECT_EQ(ReadTexture(Image(t).gl_texture).At(0, 0), kRed);
    FinishFrameTargets(*images);
    ExpectDrawingIntoWindow();
}

// Not parameterised: CapsWith uses framebuffer objects only when the driver has them.
class TargetRecords : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(GlReady()) << GlFailure();
        ResetWindow();
    }
};

TEST_F(TargetRecords, FreshTargetsAreBlackAndRecordsReleaseTheirObjects) {
    auto images = CreatePool<ResourcePool<ImageTexture>>();
    // White is loaded first, so black after CreateRenderTarget shows the target was made fresh.
    uint16_t t = AddImage(*images, 8, 8, kFilterMipmapped, kWhite);
    ImageTexture& image = *PoolGet(*images, t);
    GLuint loaded = image.gl_texture;
    BeginFrameTargets(FrameSettings{kWindowWidth, kWindowHeight, WindowViewport(),
                                    CapsWith(GetRenderCaps().fbo != 0, true), Renderer::kGlsl});
    // An odd width: the packed rows of the buffer are read as they are.
    CreateRenderTarget(33, 5, image);
    EXPECT_FALSE(glIsTexture(loaded)) << "the loaded texture is deleted";
    EXPECT_EQ(image.width, 33u);
    EXPECT_EQ(image.height, 5u);
    EXPECT_EQ(image.channels, 3u);
    EXPECT_EQ(image.filter, kFilterLinear);
    TextureImage picture = ReadTexture(image.gl_texture);
    ASSERT_EQ(picture.width, 33);
    ASSERT_EQ(picture.height, 5);
    for (size_t i = 0; i < picture.rgb.size(); ++i)
        ASSERT_EQ(picture.rgb[i], 0) << "byte " << i;
    GLuint texture = image.gl_texture;
    GLuint renderbuffer = image.depth_renderbuffer;
    // A depth renderbuffer exists exactly when the driver has framebuffer objects.
    EXPECT_EQ(renderbuffer != 0, GetRenderCaps().fbo != 0);
    // Destroying the pool must delete the record's texture and renderbuffer names.
    images.reset();
    EXPECT_FALSE(glIsTexture(texture));
    if (renderbuffer != 0) {
        EXPECT_FALSE(glIsRenderbufferEXT(renderbuffer));
    }
}

// A framebuffer that cannot take a target is reported once, on standard output like every
// other message, and targets are copied from the window from then on. Giving the framebuffer
// up lasts for the program, so the scenario runs in a child process of its own, which hands
// what it printed on standard output to the check on standard error.
int FramebufferFallbackScenario() {
    int failures = 0;
    // Failures are counted instead of raised through gtest, because this runs in the child. The
    // parent sees them only through the exit code and standard error.
    auto check = [&](bool ok, const char* what) {
        if (!ok) {
            std::fprintf(stderr, "check failed: %s\n", what);
            ++failures;
        }
    };
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    auto images = CreatePool<ResourcePool<ImageTexture>>();
    // Wider than any texture can be: neither the loaded texture nor a remade one attaches.
    uint16_t t = PoolAdd(*images);
    ImageTexture& image = *PoolGet(*images, t);
    image.width = static_cast<uint32_t>(max_size) + 1;
    image.height = 1;
    GLuint name = 0;
    glGenTextures(1, &name);
    image.gl_texture = name;

    BeginFrameTargets(FrameSettings{kWindowWidth, kWindowHeight, WindowViewport(),
                                    CapsWith(true, true), Renderer::kGlsl});
    check(GetRenderTargetState().fbo, "the frame starts with the framebuffer");
    // Attaching fails here. The same call gives up the framebuffer, rebinds the window and remakes
    // the target at the window's size.
    SelectLayerTarget(LayerOf(RenderType::kRenderToTexture, t), *images);
    check(!GetRenderTargetState().fbo, "the frame goes on without the framebuffer");
    check(BoundFramebuffer() == 0, "the window is bound again");
    check(image.width == kWindowWidth && image.height == kWindowHeight,
          "the target is remade to fit the window");
    FillViewport(kGreen);
    SelectLayerTarget(LayerOf(RenderType::kSimpleRender, 0), *images);
    // The green fill reaches the far corner of a window-sized texture only if the target was
    // copied from the window.
    check(ReadTexture(image.gl_texture).At(kWindowWidth - 1, kWindowHeight - 1) == kGreen,
          "the target is copied from the window");

    // The next frame asks for the framebuffer again and copies.
    uint16_t other = AddImage(*images, 64, 64, kFilterLinear);
    // The caps offer the framebuffer again; the test checks that the fallback outlasts the frame.
    BeginFrameTargets(FrameSettings{kWindowWidth, kWindowHeight, WindowViewport(),
                                    CapsWith(true, true), Renderer::kGlsl});
    check(!GetRenderTargetState().fbo, "later frames copy");
    SelectLayerTarget(LayerOf(RenderType::kRenderToTexture, other), *images);
    check(BoundFramebuffer() == 0, "later targets are not attached");
    FillViewport(kBlue);
    // The target is still open when the frame ends, so the frame's end makes the copy.
    FinishFrameTargets(*images);
    check(ReadTexture(PoolGet(*images, other)->gl_texture).At(63, 63) == kBlue,
          "later targets are copied");
    return failures;
}

TEST(FramebufferFallback, AnIncompleteFramebufferIsReportedAndTargetsAreCopied) {
    ASSERT_TRUE(GlReady()) << GlFailure();
    if (!GetRenderCaps().fbo)
        GTEST_SKIP() << "the driver has no framebuffer objects";
    // The threadsafe style reruns the test binary for the child, so the child sets up GL from
    // scratch. Its permanent fallback never reaches the other tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child prints what it wrote to standard output between brackets on standard error, then
    // leaves with std::_Exit, running no destructors. The pattern allows exactly one message
    // between the brackets, so a repeated report or any other output fails the test.
    EXPECT_EXIT(
        {
            ResetWindow();
            testing::internal::CaptureStdout();
            int failures = FramebufferFallbackScenario();
            std::fflush(stdout);
            const std::string printed = testing::internal::GetCapturedStdout();
            std::fprintf(stderr, "standard output: [%s]\n", printed.c_str());
            std::fflush(stderr);
            std::_Exit(failures == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0),
        "standard output: \\[Framebuffer incomplete \\(status 0x[0-9a-f]+\\): render targets "
        "are copied from the window from now on\\.\n\\]");
}

} // namespace
