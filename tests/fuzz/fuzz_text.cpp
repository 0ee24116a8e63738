// Fuzz target for the text of text objects: any bytes, UTF-8 or not, laid out with a font
// whose every glyph has a mesh and a width of 1 place at most 31 glyphs at whole pens, in
// order, each a glyph of the alphabet, and never read past the terminating zero.
#include "draw/text.h"
#include "fuzz_check.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace korvane;
    static const Font font = [] {
        Font f;
        for (int g = 0; g < kGlyphCount; ++g) {
            f.meshes[g] = 1;
            f.widths[g] = 1.0f;
        }
        return f;
    }();
    // The text as an object holds it: at most 31 bytes, then zeros.
    std::string text(reinterpret_cast<const char*>(data), size < kMaxTextBytes ? size : 31);
    text.resize(kMaxTextBytes + 1, '\0');
    TextLayout layout;
    LayOutText(font, text.c_str(), layout);
    FuzzCheck(layout.count <= kMaxTextBytes);
    for (uint32_t n = 0; n < layout.count; ++n) {
        FuzzCheck(layout.glyphs[n].glyph < kGlyphCount);
        FuzzCheck(layout.glyphs[n].pen == static_cast<float>(n));
    }
    return 0;
}
