// What offline frames are made of on a real GL context: the black window each one starts
// from, and korrender's read-back of the window through its ring of pixel-pack buffers.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "gl/gl_harness.h"
#include "korrender/read_back.h"
#include "player/start_up.h"

using namespace korvane;
using namespace korvane::gltest;

namespace {

const Rgb kBlack{0, 0, 0};
const Rgb kWhite{255, 255, 255};

// The whole window as the drawing target, without the harness's scissor.
void DrawOnWholeWindow() {
    ResetWindow();
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, kWindowWidth, kWindowHeight);
}

} // namespace

TEST(ClearWindow, BlacksOutTheWholeWindowAndKeepsTheRenderersState) {
    ASSERT_TRUE(GlReady()) << GlFailure();
    for (bool scissor : {true, false}) {
        SCOPED_TRACE(scissor ? "scissor on" : "scissor off");
        DrawOnWholeWindow();
        FillViewport(kWhite);
        glScissor(0, 0, 8, 8);
        if (scissor)
            glEnable(GL_SCISSOR_TEST);
        glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
        ClearWindow();
        // Outside the scissor box too.
        EXPECT_EQ(WindowPixel(0, 0), kBlack);
        EXPECT_EQ(WindowPixel(kWindowWidth / 2, kWindowHeight / 2), kBlack);
        EXPECT_EQ(WindowPixel(kWindowWidth - 1, kWindowHeight - 1), kBlack);
        EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE, scissor);
        GLfloat clear_colour[4];
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear_colour);
        EXPECT_FLOAT_EQ(clear_colour[0], 0.25f);
        EXPECT_FLOAT_EQ(clear_colour[1], 0.5f);
        EXPECT_FLOAT_EQ(clear_colour[2], 0.75f);
    }
    ResetWindow();
}

TEST(ReadBackRing, HandsEveryFrameOverWholeAndInTheOrderRead) {
    ASSERT_TRUE(GlReady()) << GlFailure();
    struct Case {
        unsigned format;
        int bytes_per_pixel;
        int red, green, blue; // where each channel is in a pixel
    };
    const Case cases[] = {{GL_RGB, 3, 0, 1, 2}, {GL_BGRA, 4, 2, 1, 0}};
    const std::vector<Rgb> drawn = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
    // With pixel-pack buffers a frame is handed over when the next is read.
    const size_t behind = GLEW_VERSION_2_1 ? 1 : 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes_per_pixel);
        DrawOnWholeWindow();
        korrender::ReadBackRing ring(kWindowWidth, kWindowHeight, c.format, c.bytes_per_pixel);
        const size_t bytes = static_cast<size_t>(kWindowWidth) * kWindowHeight * c.bytes_per_pixel;
        ASSERT_EQ(ring.frame_bytes(), bytes);
        std::vector<Rgb> handed;
        size_t odd_pixels = 0;
        auto take = [&](const uint8_t* pixels) {
            const Rgb first{pixels[c.red], pixels[c.green], pixels[c.blue]};
            for (size_t i = 0; i < bytes; i += static_cast<size_t>(c.bytes_per_pixel))
                if (Rgb{pixels[i + c.red], pixels[i + c.green], pixels[i + c.blue]} != first)
                    ++odd_pixels;
            handed.push_back(first);
        };
        for (size_t frame = 0; frame < drawn.size(); ++frame) {
            FillViewport(drawn[frame]);
            EXPECT_EQ(ring.Read(take), frame >= behind) << "frame " << frame;
        }
        EXPECT_EQ(handed.size(), drawn.size() - behind);
        EXPECT_EQ(ring.Flush(take), behind == 1);
        EXPECT_FALSE(ring.Flush(take));
        EXPECT_EQ(handed, drawn);
        EXPECT_EQ(odd_pixels, 0u);
    }
    ResetWindow();
}
