// 2D-effect textures read back from GL: the first image made at load from memory and
// through a pixel buffer, updates through both paths giving the same texels as the CPU
// renders them, one render per distinct time however many references use the effect, and
// the load image kept for a first use at the not-updated time.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/xml.h"
#include "draw/material.h"
#include "texture/image_effects.h"
#include "gl/gl_harness.h"
#include "load/loader.h"
#include "math/cosine_table.h"
#include "model/project.h"
#include "support/frames.h"
#include "support/production.h"

using namespace korvane;
using namespace korvane::gltest;

namespace {

// A parameter that moves with time: 0.37 t + 3 (a linear segment).
constexpr char kRisingCurve[] = "<c type=\"0\" loop_type=\"0\" loop_begin=\"0\" loop_end=\"0\">"
                                "<s type=\"1\" length=\"1000000\"><p>0.37</p><p>3</p></s></c>";

struct EffectSpec {
    int kind;
    const char* resolution;
    const char* bpp;
    int filter;
};

// Every kind at both depths, with the curve as every parameter.
std::vector<EffectSpec> AllKinds() {
    std::vector<EffectSpec> specs;
    for (int kind = 0; kind < 5; ++kind) {
        specs.push_back({kind, "64x64", "24", kind % 2});
        specs.push_back({kind, "128x128", "8", 1 - kind % 2});
    }
    return specs;
}

std::string EffectXml(const EffectSpec& e) {
    return "<effect name=\"e\" type=\"" + std::to_string(e.kind) + "\" resolution=\"" +
           e.resolution + "\" bpp=\"" + e.bpp + "\" texture_format=\"0\" texture_filter=\"" +
           std::to_string(e.filter) + "\"><p>1</p><p>1</p></effect>";
}

// The effect's texture as its own pixels: RGB, or one luminance byte per pixel.
std::vector<uint8_t> ReadEffect(const ImageEffect& effect) {
    const TextureImage image = ReadTexture(effect.gl_texture);
    if (effect.bits == 24)
        return image.rgb;
    std::vector<uint8_t> luminance(image.rgb.size() / 3);
    for (size_t i = 0; i < luminance.size(); ++i)
        luminance[i] = image.rgb[i * 3];
    return luminance;
}

// What the CPU renders for an effect, with a state of its own that follows the effect's.
struct Mirror {
    std::unique_ptr<ImageEffectState> state;
    std::vector<uint8_t> pixels;

    Mirror(const ImageEffect& e)
        : state(CreateImageEffectState(e.kind, e.width, e.height, e.bits)) {}
    const std::vector<uint8_t>& Render(const ImageEffect& e, ResourcePool<FunctionCurve>& curves,
                                       uint32_t time) {
        pixels.assign(EffectImageBytes(e.width, e.height, e.bits), 0);
        RenderImageEffect(e.kind, e.width, e.height, e.bits,
                          EvaluateEffectParameters(e, curves, time), state.get(), pixels.data());
        return pixels;
    }
};

GLint MinFilterOf(uint32_t texture) {
    GLint filter = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    return filter;
}

class EffectTextures : public testing::Test {
  protected:
    std::unique_ptr<Project> project = CreateProject();

    void SetUp() override {
        ASSERT_TRUE(GlReady()) << GlFailure();
        BuildCosineTable();
    }
    void TearDown() override { DestroyProject(std::move(project)); }

    void Load(const std::string& effects, const std::string& refs, bool pixel_buffers) {
        test::DocumentSections s;
        s.curves = kRisingCurve;
        s.effect_textures = effects;
        s.texture_references = refs;
        LoadOptions options;
        options.caps = GetRenderCaps();
        options.caps.pbo = pixel_buffers ? 1 : 0;
        LoadResult result = LoadProjectDocument(
            *project, nullptr, ParseXml(test::BuildDocument(s).c_str()), kDemoDocument, options);
        ASSERT_EQ(result.status, LoadStatus::kLoaded) << result.error;
    }
    ImageEffect& Effect(uint16_t handle) { return *PoolGet(project->effect_textures, handle); }
};

TEST_F(EffectTextures, FirstImageIsRenderedAtTimeZeroFromMemoryOrThroughAPixelBuffer) {
    for (bool pixel_buffers : {false, true}) {
        project = CreateProject();
        std::string effects;
        for (const EffectSpec& spec : AllKinds())
            effects += EffectXml(spec);
        Load(effects, "", pixel_buffers);
        for (uint16_t handle = 1; handle <= AllKinds().size(); ++handle) {
            const ImageEffect& effect = Effect(handle);
            SCOPED_TRACE(testing::Message() << (pixel_buffers ? "pixel buffer" : "memory")
                                            << ", kind " << int(effect.kind) << ", " << effect.width
                                            << " pixels, " << int(effect.bits) << " bits");
            EXPECT_EQ(effect.last_update_time, kEffectNotUpdated);
            EXPECT_EQ(effect.pixel_buffer != 0, pixel_buffers);
            Mirror mirror(effect);
            const std::vector<uint8_t>& want = mirror.Render(effect, project->curves, 0);
            const std::vector<uint8_t> got = ReadEffect(effect);
            ASSERT_EQ(got.size(), want.size());
            EXPECT_TRUE(got == want)
                << test::FirstDifference(got, want, effect.width * effect.bits / 8);
            // Streamed effects are filtered linearly whatever the document says.
            const GLint filter =
                pixel_buffers || effect.texture_filter != 0 ? GL_LINEAR : GL_NEAREST;
            EXPECT_EQ(MinFilterOf(effect.gl_texture), filter);
        }
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(EffectTextures, UpdatesThroughAPixelBufferGiveTheTexelsOfUpdatesFromMemory) {
    // Two of each effect: the first always updated from memory, the second through a pixel
    // buffer; both follow one CPU mirror.
    std::string effects;
    for (const EffectSpec& spec : AllKinds())
        effects += EffectXml(spec) + EffectXml(spec);
    Load(effects, "", false);
    const uint32_t count = static_cast<uint32_t>(AllKinds().size());
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t from_memory = static_cast<uint16_t>(2 * i + 1);
        const uint16_t streamed = static_cast<uint16_t>(2 * i + 2);
        const ImageEffect& effect = Effect(from_memory);
        SCOPED_TRACE(testing::Message()
                     << "kind " << int(effect.kind) << ", " << int(effect.bits) << " bits");
        Mirror mirror(effect);
        mirror.Render(effect, project->curves, 0);
        for (uint32_t time : {0u, 250u, 251u, 1000u, 4321u}) {
            UpdateImageEffect(from_memory, project->effect_textures, project->curves, time, false);
            UpdateImageEffect(streamed, project->effect_textures, project->curves, time, true);
            const std::vector<uint8_t>& want = mirror.Render(effect, project->curves, time);
            const std::vector<uint8_t> memory = ReadEffect(Effect(from_memory));
            const std::vector<uint8_t> buffer = ReadEffect(Effect(streamed));
            const int row = effect.width * effect.bits / 8;
            EXPECT_TRUE(memory == want)
                << "time " << time << ": " << test::FirstDifference(memory, want, row);
            EXPECT_TRUE(buffer == want)
                << "time " << time << ": " << test::FirstDifference(buffer, want, row);
        }
        EXPECT_EQ(Effect(from_memory).pixel_buffer, 0u);
        EXPECT_NE(Effect(streamed).pixel_buffer, 0u);
    }
    GLint bound = -1;
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0) << "the pixel buffer is unbound after each update";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(EffectTextures, ReferencesRenderOncePerTimeAndKeepTheLoadImageAtTheSentinel) {
    // Kind 0 counts its renders; two references name the one effect.
    for (bool pixel_buffers : {false, true}) {
        SCOPED_TRACE(pixel_buffers ? "pixel buffer" : "memory");
        project = CreateProject();
        Load(EffectXml({0, "64x64", "24", 0}), "<r type=\"2\" id=\"1\"/><r type=\"2\" id=\"1\"/>",
             pixel_buffers);
        RenderCaps caps = GetRenderCaps();
        caps.pbo = pixel_buffers ? 1 : 0;
        ImageEffect& effect = Effect(1);
        const std::vector<uint8_t> load_image = ReadEffect(effect);
        EXPECT_EQ(effect.state->counter[0], 1) << "rendered once at load";

        // The first use at the not-updated time keeps the image made at load.
        ResolvedTexture resolved = ResolveTextureRef(*project, 1, kEffectNotUpdated, caps);
        EXPECT_EQ(resolved.gl_texture, effect.gl_texture);
        EXPECT_FALSE(resolved.cube_map);
        EXPECT_EQ(effect.state->counter[0], 1);
        EXPECT_EQ(ReadEffect(effect), load_image);

        struct Use {
            uint32_t time;
            int renders;
        };
        // Both references at one time: one render. Coming back to an earlier time renders.
        const Use uses[] = {{300, 2}, {300, 2}, {301, 3}, {301, 3}, {300, 4}, {0, 5}};
        Mirror mirror(effect);
        mirror.Render(effect, project->curves, 0);
        for (const Use& use : uses) {
            for (uint32_t ref : {1u, 2u})
                EXPECT_EQ(ResolveTextureRef(*project, ref, use.time, caps).gl_texture,
                          effect.gl_texture);
            EXPECT_EQ(effect.state->counter[0], use.renders) << "time " << use.time;
            EXPECT_EQ(effect.last_update_time, use.time);
        }
        // The texture holds the image of the last time used: parameters 0.37 t + 3 each,
        // so at time 0 the base is trunc(6) = 6.
        const std::vector<uint8_t> last = ReadEffect(effect);
        EXPECT_EQ(last[0], 6);
        EXPECT_EQ(last[1], 6);
        EXPECT_EQ(last[2], 6);
    }
    // A reference to an effect that does not exist resolves to no texture.
    EXPECT_EQ(UseImageEffect(*project, 9, 10, false), 0u);
    UpdateImageEffect(9, project->effect_textures, project->curves, 10, true);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
