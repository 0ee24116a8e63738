/*
 * Keeps the program-wide caps, their loading-screen copy and the texture format table behind
 * getters and setters. SetRenderCaps rebuilds the loading copy on every call, so the two records
 * never disagree.
 */
#include "gl/render_caps.h"

namespace korvane {

namespace {
RenderCaps render_caps;
RenderCaps loading_render_caps;
// Until SetTextureFormatTable runs, formats 4 to 7 give the plain formats, as they do without
// compression.
TextureFormatTable texture_format_table = BuildTextureFormatTable(false);
} // namespace

RenderCaps LoadingCopyOf(const RenderCaps& caps) {
    RenderCaps copy = caps;
    copy.vbo = 0;
    copy.pbo = 0;
    copy.npot = 0;
    return copy;
}

TextureFormatTable BuildTextureFormatTable(bool compression) {
    // GL_RGB, GL_RGBA, GL_LUMINANCE, GL_LUMINANCE_ALPHA, then their compressed forms.
    constexpr uint32_t plain[4] = {0x1907, 0x1908, 0x1909, 0x190A};
    constexpr uint32_t compressed[4] = {0x84ED, 0x84EE, 0x84EA, 0x84EB};
    TextureFormatTable table{};
    for (int i = 0; i < 4; ++i) {
        table[i] = plain[i];
        // Slot i + 4 is the compressed twin of slot i: with compression off, format 5 gives the
        // same value as format 1.
        table[i + 4] = compression ? compressed[i] : plain[i];
    }
    return table;
}

const RenderCaps& GetRenderCaps() {
    return render_caps;
}
const RenderCaps& GetLoadingRenderCaps() {
    return loading_render_caps;
}
const TextureFormatTable& GetTextureFormatTable() {
    return texture_format_table;
}

void SetRenderCaps(const RenderCaps& caps) {
    render_caps = caps;
    loading_render_caps = LoadingCopyOf(caps);
}

void SetTextureFormatTable(const TextureFormatTable& table) {
    texture_format_table = table;
}

} // namespace korvane
