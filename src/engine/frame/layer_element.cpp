/*
 * Reads one layer element of the tracks section into a Layer, and checks the same element before
 * loading so that the two agree. Both cut the type to a byte and read rtex only for the four
 * target types. Both treat a projection child whose type is the orthographic word as holding no
 * value. The checker also carries a TrackTime across a track's layers, adding each layer's
 * space_before + length to the start. A layer that would end before it starts or after
 * kLongestProduction is reported, and measuring then stops for the rest of the track.
 */
#include "frame/layer_element.h"

#include <array>
#include <cstring>

#include "data/xml.h"
#include "frame/timeline.h"
#include "model/checker.h"
#include "model/curve.h"
#include "model/document.h"

namespace korvane {

namespace {

// Takes space_before, then its distance to zero twice: for -50 the line reads that the first 50
// hundredths are skipped and the layer is drawn from its local time 50.
constexpr char kSkippedStart[] =
    "space_before is %lld, so the first %lld hundredths of a second of the layer are skipped: it "
    "is drawn from its start at its local time %lld";
constexpr char kNegativeSpan[] =
    "space_before + length is %lld, so the layer would end before it starts";
constexpr char kTooLong[] = "the layer ends at %llu hundredths of a second, after the longest "
                            "production the player takes (%u)";

// The camera children in document order, and the index into kCameraValueNames; validation reports
// any other count instead of checking a partial list.
constexpr uint32_t kCameraValues = 9;

// The camera values of a layer, as problem lines name them, in the order of its children.
constexpr std::array<const char*, kCameraValues> kCameraValueNames = {
    "camera position x", "camera position y", "camera position z",
    "camera rotation x", "camera rotation y", "camera rotation z",
    "camera projection", "camera far plane",  "camera aspect ratio",
};
// The projection child's position among the nine, whose value alone is skipped when it is
// orthographic.
constexpr uint32_t kCameraProjection = 6;

// The word of the projection child that makes the camera orthographic.
constexpr char kOrthographicWord[] = "ortographic";

// Stores the n-th camera child in layer.values[n]; an ordinary value that is a curve sets its bit
// in dynamic_bits, while the projection child records its kind in layer.projection and sets no
// bit.
void LoadCameraValue(const XmlNode& element, uint32_t n, Layer& layer) {
    const char* type = GetXmlAttribute(element, "type");
    if (n == kLayerFieldOfView) {
        // The projection: animated, orthographic (no field of view is read) or static.
        if (type != nullptr && std::strcmp(type, kOrthographicWord) == 0) {
            layer.projection = ProjectionKind::kOrthographic;
            return;
        }
        bool dynamic = false;
        layer.values[n] = LoadAnimatedValue(element, DynamicWords::kOnlyDynamic, dynamic);
        layer.projection =
            dynamic ? ProjectionKind::kAnimatedPerspective : ProjectionKind::kPerspective;
        return;
    }
    bool dynamic = false;
    layer.values[n] = LoadAnimatedValue(element, DynamicWords::kOnlyDynamic, dynamic);
    if (dynamic)
        layer.dynamic_bits |= kLayerDynamicBit[n];
}

} // namespace

void LoadLayerElement(const XmlNode& element, Layer& layer) {
    auto integer = [&](const char* name) {
        return ReadDocumentInteger(GetXmlAttribute(element, name));
    };
    layer.scene = static_cast<uint16_t>(integer("id"));
    layer.space_before = static_cast<int32_t>(integer("space_before"));
    layer.length = static_cast<int32_t>(integer("length"));
    layer.offset = static_cast<int32_t>(integer("offset"));
    // The type is cut to a byte before the enum cast, exactly as the checker does, so both agree
    // on which types carry rtex.
    layer.render_type = static_cast<RenderType>(static_cast<uint8_t>(integer("type")));
    switch (layer.render_type) {
    case RenderType::kRenderToTexture:
    case RenderType::kRenderToQuarterScreenTexture:
    case RenderType::kRenderToCubemap:
    case RenderType::kCubemapToTexture:
        layer.rtex = static_cast<uint16_t>(integer("rtex"));
        break;
    default:
        break;
    }
    layer.clear_light = static_cast<uint16_t>(integer("clearcolor"));
    // Bit 0 clears the colour buffer and bit 1 the depth buffer, and only the low bit of each
    // attribute counts: 1 and 1 give flags 3, while 2 and 1 give 2.
    layer.clear_flags = static_cast<uint8_t>((integer("clearcolorbuffer") & 1) |
                                             ((integer("clearzbuffer") & 1) << 1));
    // Children past the size of layer.values are not read; with fewer children the remaining
    // values keep what they held.
    uint32_t n = 0;
    for (const XmlNode* value = element.first_child.get();
         value != nullptr && n < layer.values.size(); value = value->next_sibling.get(), ++n)
        LoadCameraValue(*value, n, layer);
}

void ValidateLayerElement(const XmlNode& element, const LayerReferences& references,
                          TrackTime& time, const Checker& layer) {
    // Each of these may be null, and the steps below test for that before reading it.
    const char* id = layer.Require(element, "id");
    const char* space_before = layer.Require(element, "space_before");
    const char* length = layer.Require(element, "length");
    layer.Require(element, "offset");
    const char* type = layer.Require(element, "type");
    const char* clear_light = layer.Require(element, "clearcolor");
    layer.Require(element, "clearcolorbuffer");
    layer.Require(element, "clearzbuffer");

    layer.CheckHandle(id, "scene", references.scenes, true);
    layer.CheckHandle(clear_light, "light", references.lights, true);
    if (type != nullptr) {
        // The loader keeps the type in a byte and reads rtex only for the four target types.
        const auto render_type =
            static_cast<RenderType>(static_cast<uint8_t>(ReadDocumentInteger(type)));
        switch (render_type) {
        case RenderType::kRenderToTexture:
        case RenderType::kRenderToQuarterScreenTexture:
        case RenderType::kCubemapToTexture:
            layer.CheckHandle(layer.Require(element, "rtex"), "image file", references.image_files,
                              true);
            break;
        case RenderType::kRenderToCubemap:
            layer.CheckHandle(layer.Require(element, "rtex"), "cube map", references.cube_maps,
                              true);
            break;
        default:
            break;
        }
    }

    // Children are checked one by one only when there are exactly nine, because their names are
    // looked up by position.
    const uint32_t values = CountXmlChildren(element);
    if (values != kCameraValues) {
        layer.Report(FormatProblem(kTooFew, "camera", values, "values", kCameraValues));
    } else {
        uint32_t n = 0;
        for (const XmlNode* value = element.first_child.get(); value != nullptr;
             value = value->next_sibling.get(), ++n) {
            // An orthographic projection has no field of view to read.
            const char* word = GetXmlAttribute(*value, "type");
            const bool value_read = n != kCameraProjection || word == nullptr ||
                                    std::strcmp(word, kOrthographicWord) != 0;
            layer.At(kCameraValueNames[n])
                .CheckAnimatedValue(*value, DynamicWords::kOnlyDynamic, references.curves,
                                    value_read);
        }
    }

    // A negative space_before that the length covers plays (the timeline compares it
    // signed), but hides the beginning of the layer.
    if (space_before != nullptr && length != nullptr) {
        const long long before = static_cast<int32_t>(ReadDocumentInteger(space_before));
        if (before < 0 && before + static_cast<int32_t>(ReadDocumentInteger(length)) >= 0)
            layer.Warn(FormatProblem(kSkippedStart, before, -before, -before));
    }

    // Once an earlier layer broke the time line, this layer neither checks its span nor moves the
    // start.
    if (!time.measured)
        return;
    if (space_before == nullptr || length == nullptr) {
        time.measured = false;
        return;
    }
    // Both are kept as 32-bit integers; their sum may not fit one.
    const int64_t span = int64_t{static_cast<int32_t>(ReadDocumentInteger(space_before))} +
                         static_cast<int32_t>(ReadDocumentInteger(length));
    // For example, space_before -500 with length 200 gives span -300: the layer ends before it
    // starts.
    if (span < 0) {
        layer.Report(FormatProblem(kNegativeSpan, static_cast<long long>(span)));
        time.measured = false;
        return;
    }
    // With start 1000, space_before 100 and length 300, the span is 400 and the end is 1400, which
    // becomes the next layer's start if it is within kLongestProduction.
    const int64_t end = time.start + span;
    if (end > int64_t{kLongestProduction}) {
        layer.Report(FormatProblem(kTooLong, static_cast<unsigned long long>(end),
                                   static_cast<unsigned>(kLongestProduction)));
        time.measured = false;
        return;
    }
    time.start = end;
}

} // namespace korvane
