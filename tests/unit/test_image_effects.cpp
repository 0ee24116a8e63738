// The pixels of the 2D image effects without GL: kind 0 by its texel table, kinds 1, 3 and 4
// against references that evaluate their definitions pixel by pixel (the renderer forms the
// same numbers once per row or column), Amoba's growth and seeding, and how an effect
// element is read and checked.
#include "texture/image_effects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "data/xml.h"
#include "math/cosine_table.h"
#include "model/checker.h"
#include "model/pool.h"
#include "support/frames.h"

namespace korvane {
namespace {

using Parameters = std::array<float, kMaxEffectParameters>;

// RenderImageEffect and the reference C both read the cosine table, so each test builds it first.
class ImageEffects : public testing::Test {
  protected:
    void SetUp() override { BuildCosineTable(); }
};

// Renders a square image of side pixels into a zero-filled buffer of EffectImageBytes; without a
// state argument none is passed.
std::vector<uint8_t> Render(uint8_t kind, uint32_t side, uint8_t bits, Parameters parameters,
                            ImageEffectState* state = nullptr) {
    std::vector<uint8_t> image(EffectImageBytes(side, side, bits), 0);
    RenderImageEffect(kind, side, side, bits, parameters, state, image.data());
    return image;
}

// ---- references, each pixel from the definition as written ----

// C(a): entry 4096 + (trunc(a) rem 4096), the remainder keeping the sign.
float C(double a) {
    // Truncation happens in double and the remainder keeps the sign, so the entry runs from 1 to
    // 8191: a = -5000.7 gives steps -5000, remainder -904 and entry 3192.
    const long long steps = static_cast<long long>(std::trunc(a));
    return GetCosineTable()[static_cast<size_t>(4096 + steps % 4096)];
}

constexpr double K = 651.8986;
// A, S and F hold one value per factor: channel c reads index 2c for its u factor and 2c + 1 for
// its v factor.
constexpr double A[6] = {0.1, 0.12, 0.09, 0.07, 0.13, 0.135};
constexpr double S[6] = {0.18, 0.2, 0.17, 0.22, 0.12, 0.2};
constexpr double F[6] = {0.12, 0.15, 0.13, 0.14, 0.1, 0.08};

// Each channel is the product of two table values each raised by 1, times 63, truncated; with
// table values within -1 to 1 the largest result is 2 * 2 * 63 = 252, the bound checked below for
// kinds 1 and 3.
uint8_t Channel(int c, double u, double v, double m1, double m2, float s) {
    const float first = C(K * ((A[2 * c] * m1 + 1) * F[2 * c] * u + S[2 * c] * s));
    const float second = C(K * ((A[2 * c + 1] * m2 + 1) * F[2 * c + 1] * v + S[2 * c + 1] * s));
    return static_cast<uint8_t>(std::trunc((second + 1) * (first + 1) * 63));
}

// At 8 bits only the first channel is stored, one byte per pixel; at 24 bits the three channels go
// in order.
void Put(std::vector<uint8_t>& image, uint32_t side, uint8_t bits, uint32_t y, uint32_t x,
         const uint8_t rgb[3]) {
    if (bits == 8) {
        image[y * side + x] = rgb[0];
        return;
    }
    for (int c = 0; c < 3; ++c)
        image[(y * side + x) * 3 + c] = rgb[c];
}

// Everything works from s = 0.5 * p0, rounded to float before it widens to double; k, the angle,
// the two frequencies and m1 and m2 come from s alone, and each pixel mixes a column term and a
// row term into u and v.
std::vector<uint8_t> ReferenceEffect1(uint32_t side, uint8_t bits, float p0) {
    std::vector<uint8_t> image(EffectImageBytes(side, side, bits));
    const float s = 0.5f * p0;
    const double d = s;
    const double k = std::sin(0.1 * d) + 1.88;
    // The angle is rounded to float before its sine and cosine are taken in double; the comparison
    // is byte-exact, so each rounding has to be reproduced.
    const float angle = static_cast<float>(0.01 * d);
    const double sA = std::sin(static_cast<double>(angle)),
                 cA = std::cos(static_cast<double>(angle));
    const double c11 = std::cos(0.11 * d);
    const double fr = (0.2 * c11 + 0.8) * 12.96912246068074;
    const double fc = (0.3 * c11 + 0.7) * 9.72684185518603;
    const double m1 = std::cos(0.13 * d + 6.0) - 1;
    const double m2 = std::cos(0.17 * d + 8.0) - 1;
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) {
            const double col = (1 - C(x * fc)) * 63 + 0.06 * d;
            const double row = (1 - C(y * fr)) * 63 + 0.08 * d;
            const double u = k * cA * col + k * sA * row;
            const double v = k * sA * col + k * (1 - cA) * row;
            const uint8_t rgb[3] = {Channel(0, u, v, m1, m2, s), Channel(1, u, v, m1, m2, s),
                                    Channel(2, u, v, m1, m2, s)};
            Put(image, side, bits, y, x, rgb);
        }
    return image;
}

// As in ReferenceEffect1, but u and v both depend on x and y through a rotation by 0.15 * s, and
// the amplitude 63 * g and the offsets o1 and o2 scale with g.
std::vector<uint8_t> ReferenceRotate(uint32_t side, uint8_t bits, float p0) {
    std::vector<uint8_t> image(EffectImageBytes(side, side, bits));
    const float s = 0.5f * p0;
    const double d = s;
    const float g = static_cast<float>((std::sin(0.1 * d) + 1.88) * 20);
    const float amp = 63 * g;
    const double o1 = 0.08 * g * d, o2 = 0.06 * g * d;
    const double c11 = std::cos(0.11 * d);
    const double fx = (0.0024543671875 * c11 + 0.00981746875) * 651.8986469;
    const double fy = (0.0027611630859375 * c11 + 0.0064427138671875) * 651.8986469;
    const double m1 = (std::cos(0.13 * d) + 6.0) - 1;
    const double m2 = (std::cos(0.17 * d) + 8.0) - 1;
    // sx and cx come from a float angle while q is formed in double: each rounding is kept as
    // written.
    const float sx = std::sin(static_cast<float>(0.15 * d));
    const float cx = std::cos(static_cast<float>(0.15 * d));
    const double q = 1 - std::cos(0.15 * d);
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) {
            const float fy_ = static_cast<float>(y), fx_ = static_cast<float>(x);
            const double u = (1 - C((sx * fy_ + cx * fx_) * fx)) * amp + o1;
            const double v = (1 - C((q * y + sx * fx_) * fy)) * amp + o2;
            const uint8_t rgb[3] = {Channel(0, u, v, m1, m2, s), Channel(1, u, v, m1, m2, s),
                                    Channel(2, u, v, m1, m2, s)};
            Put(image, side, bits, y, x, rgb);
        }
    return image;
}

// E points at table entry 4096 and every index is masked to 0 to 4095 above it; the mask 4094 on
// the y term equals 4095 there because 10 * (y + t) is always even. Red and green keep the low
// byte of their truncated sum times 255, and blue is always 255.
std::vector<uint8_t> ReferenceNormalmap(uint32_t side, uint8_t bits, float p0) {
    std::vector<uint8_t> image(EffectImageBytes(side, side, bits));
    const float* E = GetCosineTable().data() + 4096;
    // p0 truncates through long long and then wraps to 32 bits, so -20.75 becomes 4294967276; the
    // unsigned sums wrap the same way before the masks.
    const uint32_t t = static_cast<uint32_t>(static_cast<long long>(p0));
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) {
            const int r =
                static_cast<int>((E[(t + 10 * x) & 4095] + E[(10 * (y + t)) & 4094]) * 255);
            const int g = static_cast<int>(
                (E[(10 * t + 10 * x + 10000) & 4095] + E[(y + t + 1000) & 4095]) * 255);
            const uint8_t rgb[3] = {static_cast<uint8_t>(r & 0xff), static_cast<uint8_t>(g & 0xff),
                                    255};
            Put(image, side, bits, y, x, rgb);
        }
    return image;
}

TEST_F(ImageEffects, TestEffectCountsFromTheSumOfItsParameters) {
    struct Texel {
        uint8_t bits;
        float p0, p1;
        uint32_t row, column;
        std::array<uint8_t, 3> expected; // 8 bits: the first entry only
    };
    const Texel texels[] = {
        {24, 250, 10, 0, 0, {5, 5, 5}},       {24, 250, 10, 2, 3, {7, 8, 10}},
        {24, 250, 10, 63, 63, {68, 68, 131}}, {24, 1.9f, 0.2f, 1, 0, {3, 2, 3}}, // trunc(2.1) = 2
        {24, -3, 0, 0, 1, {253, 254, 254}}, // C's remainder: -3 and -2 as bytes
        {8, 250, 10, 2, 3, {10, 0, 0}},       {8, 0, 0, 63, 63, {126, 0, 0}},
    };
    for (const Texel& t : texels) {
        SCOPED_TRACE(testing::Message() << int(t.bits) << " bits, parameters " << t.p0 << " and "
                                        << t.p1 << ", row " << t.row << " column " << t.column);
        // Each texel renders with a new state, so the counter checked after it has moved once.
        ImageEffectState state;
        const std::vector<uint8_t> image = Render(0, 64, t.bits, {t.p0, t.p1}, &state);
        const size_t channels = t.bits == 8 ? 1 : 3;
        // The pixel's bytes start at (row * 64 + column) times the channel count.
        for (size_t c = 0; c < channels; ++c)
            EXPECT_EQ(image[(t.row * 64 + t.column) * channels + c], t.expected[c])
                << "channel " << c;
        EXPECT_EQ(state.counter[0], 1);
    }
}

TEST_F(ImageEffects, TestEffectCountsItsRendersInItsState) {
    // A created state starts with all eight counter bytes at 0.
    std::unique_ptr<ImageEffectState> state = CreateImageEffectState(0, 64, 64, 24);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->counter, (std::array<uint8_t, 8>{}));
    for (int i = 0; i < 300; ++i)
        Render(0, 64, 24, {0, 0}, state.get());
    // The first counter byte wraps: 300 renders leave 300 % 256 = 44 and carry nothing into the
    // second.
    EXPECT_EQ(state->counter[0], 300 % 256);
    EXPECT_EQ(state->counter[1], 0);
}

TEST_F(ImageEffects, PlasmasAndNormalmapMatchTheirDefinitionsPixelByPixel) {
    using Reference = std::vector<uint8_t> (*)(uint32_t, uint8_t, float);
    struct Kind {
        uint8_t kind;
        Reference reference;
    };
    const Kind kinds[] = {{1, ReferenceEffect1}, {3, ReferenceRotate}, {4, ReferenceNormalmap}};
    // Negative, fractional and large parameters (the last two take the table's arguments
    // past 2^31), and every size and depth.
    const float parameters[] = {0.0f, 1.5f, 37.25f, -20.75f, 1234.5f, 99999.0f, 1e8f, -3e7f};
    for (const Kind& k : kinds)
        for (uint32_t side : {64u, 128u, 256u, 512u})
            for (uint8_t bits : {uint8_t{24}, uint8_t{8}})
                for (float p0 : parameters) {
                    if (side > 128 && p0 != 37.25f)
                        continue; // the large sizes once: the loops are the same
                    SCOPED_TRACE(testing::Message()
                                 << "kind " << int(k.kind) << ", " << side << " pixels, "
                                 << int(bits) << " bits, p0 " << p0);
                    // The second parameter is 0 for these kinds; only p0 varies.
                    const std::vector<uint8_t> got = Render(k.kind, side, bits, {p0, 0});
                    const std::vector<uint8_t> want = k.reference(side, bits, p0);
                    ASSERT_EQ(got.size(), want.size());
                    // The row width handed to FirstDifference is side * bits / 8 bytes: 192 at 64
                    // pixels and 24 bits.
                    EXPECT_TRUE(got == want)
                        << test::FirstDifference(got, want, static_cast<int>(side * bits / 8));
                }
}

TEST_F(ImageEffects, PlasmaChannelsStayWithinTheirRangeAndNormalmapBlueIsFull) {
    for (uint8_t kind : {uint8_t{1}, uint8_t{3}}) {
        const std::vector<uint8_t> image = Render(kind, 128, 24, {77.0f, 0});
        // No byte exceeds 252, the bound of the channel product.
        EXPECT_LE(*std::max_element(image.begin(), image.end()), 252) << "kind " << int(kind);
        // A plasma is no flat picture.
        EXPECT_GT(std::count(image.begin(), image.end(), image[0]), 0);
        // The value of the first byte must cover under three quarters of the bytes; the check
        // above it holds by itself, since image[0] counts.
        EXPECT_LT(std::count(image.begin(), image.end(), image[0]), 128 * 128 * 3 / 4);
    }
    const std::vector<uint8_t> normals = Render(4, 64, 24, {3, 0});
    // Blue is every third byte, starting at byte 2.
    for (size_t i = 2; i < normals.size(); i += 3)
        ASSERT_EQ(normals[i], 255) << "pixel " << i / 3;
}

TEST_F(ImageEffects, EightBitNormalmapIsTheRedChannel) {
    for (float p0 : {0.0f, 12.0f, 500.0f}) {
        const std::vector<uint8_t> rgb = Render(4, 64, 24, {p0, 0});
        const std::vector<uint8_t> luminance = Render(4, 64, 8, {p0, 0});
        // At 8 bits byte i is the red byte 3i of the 24-bit render.
        for (size_t i = 0; i < luminance.size(); ++i)
            ASSERT_EQ(luminance[i], rgb[i * 3]) << "pixel " << i << ", p0 " << p0;
    }
}

TEST_F(ImageEffects, ParametersThatAreNoFiniteNumberReadZero) {
    const float odd[] = {std::nanf(""), HUGE_VALF, -HUGE_VALF};
    for (uint8_t kind : {uint8_t{0}, uint8_t{1}, uint8_t{3}, uint8_t{4}})
        for (float p0 : odd) {
            // Separate fresh states keep the counter of kind 0 equal on both sides, so any
            // difference would come from the parameter.
            ImageEffectState state, zero_state;
            EXPECT_EQ(Render(kind, 64, 24, {p0, 0}, &state),
                      Render(kind, 64, 24, {0, 0}, &zero_state))
                << "kind " << int(kind) << ", p0 " << p0;
        }
}

TEST_F(ImageEffects, KindsAboveFourAndMissingStateWriteNothing) {
    for (uint8_t kind : {uint8_t{5}, uint8_t{200}}) {
        // The 0xaa fill shows any byte written.
        std::vector<uint8_t> image(64 * 64 * 3, 0xaa);
        ImageEffectState state;
        RenderImageEffect(kind, 64, 64, 24, {1, 2}, &state, image.data());
        EXPECT_EQ(std::count(image.begin(), image.end(), 0xaa), 64 * 64 * 3) << int(kind);
        // Kinds above 4 get no state either.
        EXPECT_EQ(CreateImageEffectState(kind, 64, 64, 24), nullptr);
    }
    // Kinds 0 and 2 keep state between renders and write nothing without it.
    for (uint8_t kind : {uint8_t{0}, uint8_t{2}}) {
        std::vector<uint8_t> image(64 * 64 * 3, 0xaa);
        RenderImageEffect(kind, 64, 64, 24, {1, 2}, nullptr, image.data());
        EXPECT_EQ(std::count(image.begin(), image.end(), 0xaa), 64 * 64 * 3) << int(kind);
    }
}

TEST_F(ImageEffects, AmobaSeedsTheSameCellsEveryTime) {
    for (uint8_t bits : {uint8_t{8}, uint8_t{24}}) {
        SCOPED_TRACE(int(bits));
        // Two states built apart must hold the same seeded grid, so the seeding depends on nothing
        // that changes between calls.
        std::unique_ptr<ImageEffectState> a = CreateImageEffectState(2, 256, 256, bits);
        std::unique_ptr<ImageEffectState> b = CreateImageEffectState(2, 256, 256, bits);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->grid, b->grid);
        EXPECT_EQ(a->last_step, 0.0f);
        // The grid has the image's size, so a render can hand it over as the image.
        ASSERT_EQ(a->grid.size(), EffectImageBytes(256, 256, bits));
        const size_t channels = bits / 8;
        size_t seeded = 0;
        // A cell counts as seeded when any of its channels is non-zero.
        for (size_t cell = 0; cell < a->grid.size() / channels; ++cell) {
            bool any = false;
            for (size_t c = 0; c < channels; ++c)
                any = any || a->grid[cell * channels + c] != 0;
            if (!any)
                continue;
            ++seeded;
            if (bits == 8) {
                // 8-bit seeds are at least 64.
                EXPECT_GE(a->grid[cell], 64);
            }
        }
        // 163 picks; a cell picked twice counts once.
        EXPECT_LE(seeded, 256u * 256 / 400);
        // 256 * 256 / 400 is 163 in integer division; requiring more than 158 allows at most four
        // picks to repeat a cell.
        EXPECT_GT(seeded, 256u * 256 / 400 - 5);
    }
}

TEST_F(ImageEffects, AmobaGrowsOnlyWhenTheIntegerPartOfUpdateChanges) {
    for (uint8_t bits : {uint8_t{8}, uint8_t{24}}) {
        SCOPED_TRACE(int(bits));
        std::unique_ptr<ImageEffectState> state = CreateImageEffectState(2, 128, 128, bits);
        const std::vector<uint8_t> seeded = state->grid;
        struct Step {
            float update;
            bool grows;
        };
        // Growth follows trunc(update) against the last step: from 0, 0.5 gives 0 and stays, 1.2
        // gives 1 and grows, 1.9 stays, 2.0 grows, 2.7 stays, -0.5 truncates to 0, which differs
        // from 2 and grows, and 0.9 then stays.
        const Step steps[] = {{0.5f, false}, {1.2f, true},  {1.9f, false}, {2.0f, true},
                              {2.7f, false}, {-0.5f, true}, {0.9f, false}};
        std::vector<uint8_t> before = seeded;
        float last_step = 0.0f;
        for (const Step& step : steps) {
            const std::vector<uint8_t> image = Render(2, 128, bits, {step.update, 0}, state.get());
            // The rendered image is a copy of the grid the state holds.
            EXPECT_EQ(image, state->grid) << "the image is the grid";
            EXPECT_EQ(image != before, step.grows) << "update " << step.update;
            if (step.grows)
                last_step = std::trunc(step.update);
            EXPECT_EQ(state->last_step, last_step) << "update " << step.update;
            before = image;
        }
        // Growth copies live cells onto their neighbours: the cells only spread.
        size_t live_before = 0, live_after = 0;
        // Counts cells that are non-zero before the first step and after the last.
        for (size_t i = 0; i < seeded.size(); ++i) {
            live_before += seeded[i] != 0;
            live_after += before[i] != 0;
        }
        EXPECT_GT(live_after, live_before);
    }
}

TEST_F(ImageEffects, EffectRandomIsUniformInTheUnitInterval) {
    EffectRandom random(kAmobaSeed);
    EffectRandom again(kAmobaSeed);
    double sum = 0;
    for (int i = 0; i < 10000; ++i) {
        // Same seed, same sequence: each value must lie in [0, 1) and equal the other generator's.
        const double r = random.Next();
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
        ASSERT_EQ(r, again.Next());
        sum += r;
    }
    // For uniform draws, 10000 values average 0.5 with a standard error near 0.003, so 0.02 leaves
    // ample room.
    EXPECT_NEAR(sum / 10000, 0.5, 0.02);
}

std::unique_ptr<XmlNode> Element(const std::string& xml) {
    return ParseXml(xml.c_str());
}

TEST(ImageEffectElements, ReadsSizeDepthAndLeadingParameters) {
    struct Case {
        const char* resolution;
        const char* bpp;
        uint16_t side;
        uint8_t bits;
    };
    // The four listed sides read as given; 100x100, an upper-case X and an empty value fall back
    // to 512. Only the text "8" gives 8 bits: "08", "8 ", "0", "16" and an empty value give 24.
    const Case cases[] = {
        {"64x64", "8", 64, 8},      {"128x128", "24", 128, 24}, {"256x256", "08", 256, 24},
        {"100x100", "8 ", 512, 24}, {"512x512", "0", 512, 24},  {"", "", 512, 24},
        {"64X64", "16", 512, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.resolution) + " / " + c.bpp);
        auto root = Element(std::string("<e name=\"a\" type=\"1\" resolution=\"") + c.resolution +
                            "\" bpp=\"" + c.bpp + "\" texture_format=\"4\" texture_filter=\"1\"/>");
        ImageEffect effect;
        ReadImageEffectElement(*root->first_child, effect);
        EXPECT_EQ(effect.width, c.side);
        EXPECT_EQ(effect.height, c.side);
        EXPECT_EQ(effect.bits, c.bits);
        EXPECT_EQ(effect.texture_format, 4);
        EXPECT_EQ(effect.texture_filter, 1);
        EXPECT_TRUE(effect.parameter_curves.empty());
    }
    // Without an attribute the defaults are 512 pixels and 24 bits.
    EXPECT_EQ(EffectSideOf(nullptr), 512);
    EXPECT_EQ(EffectBitsOf(nullptr), 24);

    auto root = Element("<e name=\"a name of more than thirty-one characters\" type=\"0\" "
                        "resolution=\"64x64\" bpp=\"24\" texture_format=\"0\" "
                        "texture_filter=\"0\"><p>3</p><p> 7</p><q>9</q><p>4</p></e>");
    ImageEffect effect;
    ReadImageEffectElement(*root->first_child, effect);
    // The name keeps its first 31 characters, the trailing space included.
    EXPECT_EQ(effect.name, "a name of more than thirty-one ");
    // Only <p> children give curves, " 7" reads as 7, and the third <p> is not kept here.
    EXPECT_EQ(effect.parameter_curves, (std::vector<uint16_t>{3, 7}));
    // A freshly read effect is marked as not yet updated.
    EXPECT_EQ(effect.last_update_time, kEffectNotUpdated);
}

TEST(ImageEffectElements, ParametersComeFromTheirCurves) {
    ResourcePool<FunctionCurve> curves;
    PoolAdd(curves); // no segments: 1 at every time
    ImageEffect effect;
    effect.kind = 0;
    struct Case {
        std::vector<uint16_t> handles;
        bool at_load;
        Parameters expected;
    };
    // Handle 0 and handle 9 read 0, handles beyond the two parameters of kind 0 are dropped, and
    // at load the second parameter reads 0 even when its curve exists.
    const Case cases[] = {
        {{}, false, {0, 0}},     {{1}, false, {1, 0}},   {{1, 1, 1}, false, {1, 1}},
        {{0, 1}, false, {0, 1}}, {{0, 1}, true, {0, 0}}, {{1, 0}, true, {1, 0}},
        {{9, 1}, false, {0, 1}}, // a handle that names no curve reads 0
    };
    for (const Case& c : cases) {
        effect.parameter_curves = c.handles;
        EXPECT_EQ(EvaluateEffectParameters(effect, curves, 10, c.at_load), c.expected)
            << c.handles.size() << " handles, at load " << c.at_load;
    }
    effect.kind = 1; // one parameter
    effect.parameter_curves = {1, 1};
    // Kind 1 takes one parameter, so the second handle is ignored.
    EXPECT_EQ(EvaluateEffectParameters(effect, curves, 10), (Parameters{1, 0}));
}

TEST(ImageEffectElements, ChecksNameWhatCannotBeLoaded) {
    const std::string good = "name=\"e\" resolution=\"64x64\" bpp=\"24\" texture_format=\"0\" "
                             "texture_filter=\"0\"";
    struct Case {
        std::string xml;
        std::vector<std::string> problems;
    };
    // With 2 passed as the bound below, handles 0 and 2 pass and 3 fails; a side outside the list
    // and a bpp of "0 8" are not reported. Out-of-range types are reported with the number as
    // written, so 260 is not read as a byte.
    const std::vector<Case> cases = {
        {"<e type=\"4\" " + good + "/>", {}},
        {"<e type=\"2\" " + good + "><p>0</p><p>2</p></e>", {}},
        {"<e type=\"2\" name=\"e\" resolution=\"100x100\" bpp=\"0 8\" texture_format=\"0\" "
         "texture_filter=\"0\"/>",
         {}},
        {"<e type=\"5\" " + good + "/>", {"type 5 is not a 2D effect (0 to 4)"}},
        {"<e type=\"-1\" " + good + "/>", {"type -1 is not a 2D effect (0 to 4)"}},
        {"<e type=\"260\" " + good + "/>", {"type 260 is not a 2D effect (0 to 4)"}},
        {"<e type=\"1\" " + good + "><p>3</p></e>", {"parameter 1: curve 3 does not exist"}},
        {"<e type=\"0\" " + good + "><p>1</p><p>-4</p></e>",
         {"parameter 2: curve -4 does not exist"}},
        {"<e type=\"0\" " + good + "><p>70000</p></e>",
         {"parameter 1: curve 70000 does not exist"}},
        {"<e name=\"e\"/>",
         {"the attribute \"type\" is missing", "the attribute \"resolution\" is missing",
          "the attribute \"bpp\" is missing", "the attribute \"texture_format\" is missing",
          "the attribute \"texture_filter\" is missing"}},
        {"<e type=\"1\" name=\"e\" resolution=\"64x64\" bpp=\"24\" texture_format=\"9\" "
         "texture_filter=\"0\"/>",
         {"texture_format 9 is not one of the texture formats 0 to 7"}},
    };
    for (const Case& c : cases) {
        auto root = Element(c.xml);
        std::vector<std::string> problems;
        // Checker(problems) collects every finding in order; a missing attribute is reported for
        // each of the five, not just the first.
        ValidateImageEffectElement(*root->first_child, 2, Checker(problems));
        EXPECT_EQ(problems, c.problems) << c.xml;
    }
}

} // namespace
} // namespace korvane
