// What offline frames are made of on a real GL context: the black window each one starts
// from.
#include <gtest/gtest.h>

#include "gl/gl_harness.h"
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
