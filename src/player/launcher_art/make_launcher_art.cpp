// Draws the launcher's six images and writes them as 16-colour (4 bits per pixel) BMP files
// embedded in a C++ source file, so that the player reads nothing from disk to show its
// launcher. Run by the build:
//   make_launcher_art SANS.ttf SANS_BOLD.ttf OUT.cpp [BMP_FOLDER]
// The optional folder receives the six BMP files as well, for looking at them.
//
// Everything is laid out around the launcher's fixed geometry: the highlight, tick and
// start-button positions and the hit boxes the player tests. Pictures are drawn in floating
// point RGB with antialiased shapes and text, then mapped to one shared 16-colour palette
// whose ramps (navy to white, navy to amber) keep the antialiasing.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "stb_truetype.h"

namespace {

struct Colour {
    float r, g, b;
};

Colour Mix(Colour a, Colour b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// The launcher's colour key: pixels of this colour are not drawn.
constexpr Colour kKey{192, 216, 247};

// The palette every image shares. Index 0 is the colour key and is used only for pixels
// meant to be transparent.
constexpr std::array<Colour, 16> kPalette = {{
    kKey,
    {12, 15, 26},    // 1 backdrop
    {22, 27, 44},    // 2 panel
    {28, 34, 55},    // 3 panel, lit
    {36, 45, 70},    // 4 panel edge
    {54, 66, 98},    // 5 border
    {82, 96, 134},   // 6 dim text
    {124, 137, 172}, // 7 quiet text
    {176, 186, 212}, // 8 text, antialiased
    {238, 241, 250}, // 9 text
    {66, 42, 24},    // 10 amber, darkest
    {140, 86, 28},   // 11 amber, dark
    {208, 126, 32},  // 12 amber, pressed
    {247, 163, 45},  // 13 amber
    {255, 206, 120}, // 14 amber, light
    {255, 240, 208}, // 15 cream
}};

const Colour kBackdrop = kPalette[1];
const Colour kPanel = kPalette[2];
const Colour kPanelLit = kPalette[3];
const Colour kPanelEdge = kPalette[4];
const Colour kBorder = kPalette[5];
const Colour kDimText = kPalette[6];
const Colour kQuietText = kPalette[7];
const Colour kText = kPalette[9];
const Colour kAmberDark = kPalette[11];
const Colour kAmberPressed = kPalette[12];
const Colour kAmber = kPalette[13];
const Colour kAmberLight = kPalette[14];

// A picture being drawn: colours, and how much of each pixel has been drawn on (for the
// images with a colour key, where undrawn pixels become the key).
struct Canvas {
    int width, height;
    std::vector<Colour> pixels;
    std::vector<float> cover;
    Canvas(int w, int h, Colour fill)
        : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill),
          cover(static_cast<size_t>(w) * h, 0.0f) {}
    void Blend(int x, int y, Colour c, float alpha) {
        if (x < 0 || y < 0 || x >= width || y >= height || alpha <= 0.0f)
            return;
        size_t i = static_cast<size_t>(y) * width + x;
        alpha = std::min(alpha, 1.0f);
        pixels[i] = Mix(pixels[i], c, alpha);
        cover[i] = cover[i] + (1.0f - cover[i]) * alpha;
    }
};

// Coverage of a pixel by a rounded rectangle, from a signed distance (one pixel of
// antialiasing at the edge).
float RoundedCoverage(float px, float py, float x0, float y0, float x1, float y1, float radius) {
    float cx = std::clamp(px, x0 + radius, x1 - radius);
    float cy = std::clamp(py, y0 + radius, y1 - radius);
    float dx = px - cx, dy = py - cy;
    float distance = std::sqrt(dx * dx + dy * dy) - radius;
    if (px > x0 + radius && px < x1 - radius)
        distance = std::max(y0 - py, py - y1);
    else if (py > y0 + radius && py < y1 - radius)
        distance = std::max(x0 - px, px - x1);
    return std::clamp(0.5f - distance, 0.0f, 1.0f);
}

// Fills the rounded rectangle whose outer edges are the pixel edges x0 ... x1, y0 ... y1
// (x1 and y1 exclusive).
void FillRounded(Canvas& canvas, float x0, float y0, float x1, float y1, float radius,
                 Colour colour, float alpha = 1.0f) {
    for (int y = static_cast<int>(y0) - 1; y <= static_cast<int>(y1); ++y)
        for (int x = static_cast<int>(x0) - 1; x <= static_cast<int>(x1); ++x)
            canvas.Blend(x, y, colour,
                         alpha * RoundedCoverage(x + 0.5f, y + 0.5f, x0, y0, x1, y1, radius));
}

// A rounded frame of the given thickness.
void FrameRounded(Canvas& canvas, float x0, float y0, float x1, float y1, float radius,
                  float thickness, Colour colour) {
    for (int y = static_cast<int>(y0) - 1; y <= static_cast<int>(y1); ++y)
        for (int x = static_cast<int>(x0) - 1; x <= static_cast<int>(x1); ++x) {
            float outer = RoundedCoverage(x + 0.5f, y + 0.5f, x0, y0, x1, y1, radius);
            float inner =
                RoundedCoverage(x + 0.5f, y + 0.5f, x0 + thickness, y0 + thickness, x1 - thickness,
                                y1 - thickness, std::max(radius - thickness, 0.0f));
            canvas.Blend(x, y, colour, outer - inner);
        }
}

// A straight stroke with round ends, antialiased.
void Stroke(Canvas& canvas, float ax, float ay, float bx, float by, float width, Colour colour) {
    float half = width * 0.5f;
    int x0 = static_cast<int>(std::floor(std::min(ax, bx) - half - 1));
    int x1 = static_cast<int>(std::ceil(std::max(ax, bx) + half + 1));
    int y0 = static_cast<int>(std::floor(std::min(ay, by) - half - 1));
    int y1 = static_cast<int>(std::ceil(std::max(ay, by) + half + 1));
    float dx = bx - ax, dy = by - ay;
    float length2 = dx * dx + dy * dy;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            float px = x + 0.5f - ax, py = y + 0.5f - ay;
            float t = std::clamp((px * dx + py * dy) / length2, 0.0f, 1.0f);
            float ex = px - t * dx, ey = py - t * dy;
            float distance = std::sqrt(ex * ex + ey * ey) - half;
            canvas.Blend(x, y, colour, std::clamp(0.5f - distance, 0.0f, 1.0f));
        }
}

struct Font {
    std::vector<unsigned char> bytes;
    stbtt_fontinfo info{};
    bool Load(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return !bytes.empty() && stbtt_InitFont(&info, bytes.data(), 0) != 0;
    }
};

// The code points of a UTF-8 text (the labels use "×").
std::vector<int> CodePoints(const std::string& text) {
    std::vector<int> points;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        int length = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
        int point = length == 1 ? c : c & (0x3f >> (length - 1));
        for (int k = 1; k < length && i + k < text.size(); ++k)
            point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
        points.push_back(point);
        i += static_cast<size_t>(length);
    }
    return points;
}

float TextWidth(const Font& font, float size, const std::string& text, float spacing = 0.0f) {
    float scale = stbtt_ScaleForPixelHeight(&font.info, size);
    std::vector<int> points = CodePoints(text);
    float width = 0.0f;
    for (size_t i = 0; i < points.size(); ++i) {
        int advance, bearing;
        stbtt_GetCodepointHMetrics(&font.info, points[i], &advance, &bearing);
        width += advance * scale + spacing;
        if (i + 1 < points.size())
            width += scale * stbtt_GetCodepointKernAdvance(&font.info, points[i], points[i + 1]);
    }
    return points.empty() ? 0.0f : width - spacing;
}

// Draws a text with its baseline at y, starting at x; extra spacing between letters.
void DrawText(Canvas& canvas, const Font& font, float size, float x, float baseline,
              const std::string& text, Colour colour, float spacing = 0.0f) {
    float scale = stbtt_ScaleForPixelHeight(&font.info, size);
    std::vector<int> points = CodePoints(text);
    float pen = x;
    for (size_t i = 0; i < points.size(); ++i) {
        float shift_x = pen - std::floor(pen);
        int x0, y0, x1, y1;
        stbtt_GetCodepointBitmapBoxSubpixel(&font.info, points[i], scale, scale, shift_x, 0.0f, &x0,
                                            &y0, &x1, &y1);
        int w = x1 - x0, h = y1 - y0;
        if (w > 0 && h > 0) {
            std::vector<unsigned char> glyph(static_cast<size_t>(w) * h);
            stbtt_MakeCodepointBitmapSubpixel(&font.info, glyph.data(), w, h, w, scale, scale,
                                              shift_x, 0.0f, points[i]);
            int left = static_cast<int>(std::floor(pen)) + x0;
            int top = static_cast<int>(std::lround(baseline)) + y0;
            for (int gy = 0; gy < h; ++gy)
                for (int gx = 0; gx < w; ++gx)
                    canvas.Blend(left + gx, top + gy, colour,
                                 glyph[static_cast<size_t>(gy) * w + gx] / 255.0f);
        }
        int advance, bearing;
        stbtt_GetCodepointHMetrics(&font.info, points[i], &advance, &bearing);
        pen += advance * scale + spacing;
        if (i + 1 < points.size())
            pen += scale * stbtt_GetCodepointKernAdvance(&font.info, points[i], points[i + 1]);
    }
}

// Baseline that centres capital letters of a font size vertically on a line.
float CentredBaseline(const Font& font, float size, float centre_y) {
    float scale = stbtt_ScaleForPixelHeight(&font.info, size);
    int x0, y0, x1, y1;
    stbtt_GetCodepointBox(&font.info, 'H', &x0, &y0, &x1, &y1);
    return centre_y + (y1 * scale) * 0.5f;
}

// The launcher's fixed geometry: where the player draws the small images and which pixels
// it answers to.
constexpr int kWidth = 461, kHeight = 384;
[[maybe_unused]] constexpr int kResolutionX = 6; // the player places the images; kept for reference
constexpr int kResolutionW = 162, kResolutionH = 27;
constexpr int kResolutionY[12] = {9, 35, 66, 97, 128, 159, 191, 222, 253, 284, 315, 347};
constexpr int kAspectX = 185, kAspectW = 75, kAspectH = 27;
constexpr int kAspectY[4] = {8, 39, 70, 102};
[[maybe_unused]] constexpr int kRendererX = 207;
constexpr int kRendererW = 228, kRendererH = 29;
constexpr int kRendererY[2] = {315, 346};
constexpr int kTickX = 279, kTickSize = 22;
constexpr int kTickY[4] = {10, 40, 71, 103};
constexpr int kStartX = 196, kStartY = 188, kStartW = 247, kStartH = 62;

// The tick's box sits at the same place inside every tick image, so one tick image fits
// all four boxes.
constexpr float kBoxInset = 4.0f, kBoxSize = 15.0f;

struct Fonts {
    Font sans, bold;
};

// A panel: a slightly lit rounded area with a thin border.
void Panel(Canvas& canvas, float x0, float y0, float x1, float y1) {
    FillRounded(canvas, x0, y0, x1, y1, 6.0f, kPanelEdge);
    FillRounded(canvas, x0 + 1, y0 + 1, x1 - 1, y1 - 1, 5.0f, kPanel);
}

// The start button, raised or pressed, with its outer edges at the start box.
void StartButton(Canvas& canvas, const Fonts& fonts, bool pressed) {
    const float x0 = 200, y0 = 191, x1 = 438, y1 = 245;
    // Shadow below the raised button; none when it is pressed into the window.
    if (!pressed)
        FillRounded(canvas, x0, y0 + 3, x1, y1 + 3, 10.0f, kBackdrop);
    float sink = pressed ? 2.0f : 0.0f;
    FillRounded(canvas, x0, y0 + sink, x1, y1 + sink, 10.0f, kAmberDark);
    FillRounded(canvas, x0 + 1, y0 + 1 + sink, x1 - 1, y1 - 1 + sink, 9.0f,
                pressed ? kAmberPressed : kAmber);
    if (!pressed) {
        // A light upper half, as if lit from above.
        for (int y = static_cast<int>(y0) + 2; y < static_cast<int>(y0) + 5; ++y)
            for (int x = static_cast<int>(x0) + 8; x < static_cast<int>(x1) - 8; ++x)
                canvas.Blend(x, y, kAmberLight, 0.9f);
    }
    const char* label = "START";
    float size = 26.0f, spacing = 6.0f;
    float width = TextWidth(fonts.bold, size, label, spacing);
    float baseline = CentredBaseline(fonts.bold, size, (y0 + y1) * 0.5f + sink);
    DrawText(canvas, fonts.bold, size, (x0 + x1 - width) * 0.5f, baseline, label, kBackdrop,
             spacing);
    // Two small arrow heads point at the label.
    float cy = (y0 + y1) * 0.5f + sink;
    for (float side : {-1.0f, 1.0f}) {
        float tip = (x0 + x1) * 0.5f + side * (width * 0.5f + 14.0f);
        float back = tip + side * 8.0f;
        Stroke(canvas, back, cy - 7, tip, cy, 3.0f, kBackdrop);
        Stroke(canvas, back, cy + 7, tip, cy, 3.0f, kBackdrop);
    }
}

Canvas DrawBackground(const Fonts& fonts) {
    Canvas canvas(kWidth, kHeight, kBackdrop);
    // The resolution list: the whole left column.
    Panel(canvas, 3, 4, 171, 380);
    const char* widths[12] = {"",     "320",  "400",  "512",  "640",  "800",
                              "1024", "1280", "1280", "1440", "1600", "1920"};
    const char* heights[12] = {"",    "240", "300",  "384", "480",  "600",
                               "768", "720", "1024", "900", "1200", "1080"};
    const char* shapes[12] = {"",    "4:3",  "4:3", "4:3",   "4:3", "4:3",
                              "4:3", "16:9", "5:4", "16:10", "4:3", "16:9"};
    const float cross_x = 71.0f;
    for (int row = 0; row < 12; ++row) {
        float centre = kResolutionY[row] + kResolutionH * 0.5f;
        float baseline = CentredBaseline(fonts.sans, 14.0f, centre);
        if (row > 0 && row < 12) {
            // A hairline between rows.
            int line_y = (kResolutionY[row] + kResolutionY[row - 1] + kResolutionH) / 2;
            for (int x = 16; x < 160; ++x)
                canvas.Blend(x, line_y, kPanelLit, 1.0f);
        }
        if (row == 0) {
            DrawText(canvas, fonts.bold, 14.0f, 20.0f, baseline, "Desktop", kText);
            float w = TextWidth(fonts.sans, 11.0f, "native");
            DrawText(canvas, fonts.sans, 11.0f, 156.0f - w, baseline, "native", kDimText);
            continue;
        }
        float w = TextWidth(fonts.sans, 14.0f, widths[row]);
        DrawText(canvas, fonts.sans, 14.0f, cross_x - 6.0f - w, baseline, widths[row], kText);
        float cw = TextWidth(fonts.sans, 14.0f, "×");
        DrawText(canvas, fonts.sans, 14.0f, cross_x - cw * 0.5f, baseline, "×", kQuietText);
        DrawText(canvas, fonts.sans, 14.0f, cross_x + 6.0f, baseline, heights[row], kText);
        float sw = TextWidth(fonts.sans, 11.0f, shapes[row]);
        DrawText(canvas, fonts.sans, 11.0f, 156.0f - sw, baseline, shapes[row], kDimText);
    }

    // The display aspect: a narrow column beside the list.
    Panel(canvas, 181, 4, 265, 134);
    const char* aspects[4] = {"Auto", "4:3", "16:9", "16:10"};
    for (int option = 0; option < 4; ++option) {
        float centre = kAspectY[option] + kAspectH * 0.5f;
        const Font& font = option == 0 ? fonts.bold : fonts.sans;
        float w = TextWidth(font, 14.0f, aspects[option]);
        DrawText(canvas, font, 14.0f, kAspectX + (kAspectW - w) * 0.5f,
                 CentredBaseline(font, 14.0f, centre), aspects[option], kText);
    }

    // The four toggles: an empty box each, at the same place inside every tick image.
    Panel(canvas, 271, 4, 457, 134);
    const char* toggles[4] = {"Fullscreen", "Antialiasing", "Music", "Vertex buffers"};
    for (int toggle = 0; toggle < 4; ++toggle) {
        float bx = kTickX + kBoxInset, by = kTickY[toggle] + kBoxInset;
        FillRounded(canvas, bx, by, bx + kBoxSize, by + kBoxSize, 3.0f, kBorder);
        FillRounded(canvas, bx + 1.5f, by + 1.5f, bx + kBoxSize - 1.5f, by + kBoxSize - 1.5f, 2.0f,
                    kBackdrop);
        DrawText(canvas, fonts.sans, 14.0f, 307.0f,
                 CentredBaseline(fonts.sans, 14.0f, by + kBoxSize * 0.5f), toggles[toggle], kText);
    }

    // The name, between the choices above and the start button.
    {
        float size = 21.0f;
        std::string name = "Korvane Engine";
        float w = TextWidth(fonts.bold, size, name);
        float vw = TextWidth(fonts.bold, size, "v1.2");
        float x = 318.0f - (w + 8.0f + vw) * 0.5f;
        float baseline = 165.0f;
        DrawText(canvas, fonts.bold, size, x, baseline, name, kText);
        DrawText(canvas, fonts.bold, size, x + w + 8.0f, baseline, "v1.2", kAmber);
        for (int px = static_cast<int>(x); px < static_cast<int>(x + w + 8.0f + vw); ++px)
            canvas.Blend(px, 174, kBorder, 1.0f);
    }

    StartButton(canvas, fonts, false);
    {
        const char* hint = "Escape ends the demo";
        float w = TextWidth(fonts.sans, 11.0f, hint);
        DrawText(canvas, fonts.sans, 11.0f, 319.0f - w * 0.5f, 270.0f, hint, kDimText);
    }

    // The renderer: a caption and two choices.
    DrawText(canvas, fonts.bold, 11.0f, 214.0f, 299.0f, "RENDERER", kQuietText, 1.5f);
    Panel(canvas, 202, 307, 440, 380);
    const char* renderers[2] = {"OpenGL fixed function", "GLSL shaders"};
    for (int choice = 0; choice < 2; ++choice) {
        float centre = kRendererY[choice] + kRendererH * 0.5f;
        DrawText(canvas, fonts.sans, 14.0f, 232.0f, CentredBaseline(fonts.sans, 14.0f, centre),
                 renderers[choice], kText);
    }
    return canvas;
}

// A selection mark: an amber frame round a choice with a small bar at its left, hollow so
// that the label below shows through. Drawn over a panel, so its edges blend with the
// panel's colour.
Canvas DrawSelection(int width, int height) {
    Canvas canvas(width, height, kPanel);
    FrameRounded(canvas, 1, 1, static_cast<float>(width) - 1, static_cast<float>(height) - 1, 6.0f,
                 2.0f, kAmber);
    FillRounded(canvas, 5, 7, 8, static_cast<float>(height) - 7, 1.5f, kAmber);
    return canvas;
}

// The tick: the box of the background with a check mark over it that reaches out of the box.
Canvas DrawTick(const Canvas& background) {
    Canvas canvas(kTickSize, kTickSize, kBackdrop);
    for (int y = 0; y < kTickSize; ++y)
        for (int x = 0; x < kTickSize; ++x)
            canvas.pixels[static_cast<size_t>(y) * kTickSize + x] =
                background.pixels[static_cast<size_t>(kTickY[0] + y) * kWidth + kTickX + x];
    Stroke(canvas, 7.5f, 11.0f, 10.5f, 15.5f, 3.2f, kAmber);
    Stroke(canvas, 10.5f, 15.5f, 19.0f, 3.5f, 3.2f, kAmber);
    return canvas;
}

// The start button held down, with the background round it.
Canvas DrawStartPressed(const Fonts& fonts, Canvas background) {
    // Redraw the button's place on a copy of the background, then cut the image out.
    for (int y = kStartY; y < kStartY + kStartH; ++y)
        for (int x = kStartX; x < kStartX + kStartW; ++x)
            background.pixels[static_cast<size_t>(y) * kWidth + x] = kBackdrop;
    StartButton(background, fonts, true);
    Canvas canvas(kStartW, kStartH, kBackdrop);
    for (int y = 0; y < kStartH; ++y)
        for (int x = 0; x < kStartW; ++x) {
            size_t i = static_cast<size_t>(y) * kStartW + x;
            canvas.pixels[i] =
                background.pixels[static_cast<size_t>(kStartY + y) * kWidth + kStartX + x];
            canvas.cover[i] = 1.0f;
        }
    return canvas;
}

// The palette index nearest to a colour; index 0, the key, is never chosen by colour.
uint8_t NearestIndex(Colour c) {
    uint8_t best = 1;
    float best_distance = 1e30f;
    for (size_t i = 1; i < kPalette.size(); ++i) {
        // Weighted by the eye's sensitivity, roughly.
        float dr = c.r - kPalette[i].r, dg = c.g - kPalette[i].g, db = c.b - kPalette[i].b;
        float distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        if (distance < best_distance) {
            best_distance = distance;
            best = static_cast<uint8_t>(i);
        }
    }
    return best;
}

void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>((value >> (8 * i)) & 0xff));
}

// The canvas as a 4-bit BMP file. With a key, pixels drawn on by less than a third become
// the key colour.
std::vector<uint8_t> EncodeBmp(const Canvas& canvas, bool keyed) {
    uint32_t row_bytes = ((static_cast<uint32_t>(canvas.width) * 4 + 31) / 32) * 4;
    uint32_t data_offset = 14 + 40 + 16 * 4;
    uint32_t image_size = row_bytes * static_cast<uint32_t>(canvas.height);
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    PutLe(out, data_offset + image_size, 4);
    PutLe(out, 0, 4);
    PutLe(out, data_offset, 4);
    PutLe(out, 40, 4);
    PutLe(out, static_cast<uint32_t>(canvas.width), 4);
    PutLe(out, static_cast<uint32_t>(canvas.height), 4);
    PutLe(out, 1, 2);
    PutLe(out, 4, 2);
    PutLe(out, 0, 4); // no compression
    PutLe(out, image_size, 4);
    PutLe(out, 2835, 4); // 72 dots per inch
    PutLe(out, 2835, 4);
    PutLe(out, 16, 4);
    PutLe(out, 0, 4);
    for (const Colour& c : kPalette) {
        out.push_back(static_cast<uint8_t>(c.b));
        out.push_back(static_cast<uint8_t>(c.g));
        out.push_back(static_cast<uint8_t>(c.r));
        out.push_back(0);
    }
    for (int y = canvas.height - 1; y >= 0; --y) {
        std::vector<uint8_t> row(row_bytes, 0);
        for (int x = 0; x < canvas.width; ++x) {
            size_t i = static_cast<size_t>(y) * canvas.width + x;
            uint8_t index = keyed && canvas.cover[i] < 0.34f ? 0 : NearestIndex(canvas.pixels[i]);
            row[static_cast<size_t>(x) / 2] |= x % 2 == 0 ? index << 4 : index;
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

struct Image {
    const char* name;
    std::vector<uint8_t> bmp;
};

void WriteSource(const std::string& path, const std::vector<Image>& images) {
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (!out) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::fprintf(out, "// Made by make_launcher_art at build time: the launcher's six images.\n"
                      "#include \"player/launcher_art.h\"\n\nnamespace korvane {\nnamespace {\n");
    for (const Image& image : images) {
        std::fprintf(out, "const unsigned char k_%s[%zu] = {", image.name, image.bmp.size());
        for (size_t i = 0; i < image.bmp.size(); ++i)
            std::fprintf(out, "%s%u,", i % 24 == 0 ? "\n    " : "", image.bmp[i]);
        std::fprintf(out, "\n};\n");
    }
    std::fprintf(out, "} // namespace\n\n");
    for (const Image& image : images)
        std::fprintf(out, "const LauncherImageBytes kLauncher_%s = {k_%s, sizeof k_%s};\n",
                     image.name, image.name, image.name);
    std::fprintf(out, "\n} // namespace korvane\n");
    if (std::fclose(out) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: make_launcher_art SANS.ttf SANS_BOLD.ttf OUT.cpp [BMP_DIR]\n");
        return 2;
    }
    Fonts fonts;
    if (!fonts.sans.Load(argv[1]) || !fonts.bold.Load(argv[2])) {
        std::fprintf(stderr, "make_launcher_art: cannot read the fonts %s and %s\n", argv[1],
                     argv[2]);
        return 1;
    }
    Canvas background = DrawBackground(fonts);
    std::vector<Image> images = {
        {"background", EncodeBmp(background, false)},
        {"resolution_highlight", EncodeBmp(DrawSelection(kResolutionW, kResolutionH), true)},
        {"aspect_highlight", EncodeBmp(DrawSelection(kAspectW, kAspectH), true)},
        {"tick", EncodeBmp(DrawTick(background), true)},
        {"start_pressed", EncodeBmp(DrawStartPressed(fonts, background), false)},
        {"renderer_highlight", EncodeBmp(DrawSelection(kRendererW, kRendererH), true)},
    };
    WriteSource(argv[3], images);
    if (argc > 4)
        for (const Image& image : images) {
            std::string path = std::string(argv[4]) + "/" + image.name + ".bmp";
            std::ofstream file(path, std::ios::binary);
            file.write(reinterpret_cast<const char*>(image.bmp.data()),
                       static_cast<std::streamsize>(image.bmp.size()));
        }
    return 0;
}
