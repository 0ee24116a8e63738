/*
 * Reads a light element, a sequence of parts each holding animated values, into a Light, and
 * checks the same element's shape through a Checker. Both functions walk the children in the same
 * order and stop at kLightParts parts and kLightPartValues values or at the last child, so extra
 * children are ignored.
 */
#include "draw/light.h"

#include "data/xml.h"
#include "model/checker.h"
#include "model/document.h"

namespace korvane {

namespace {

constexpr std::array<const char*, kLightParts> kLightPartNames = {"ambient colour",
                                                                  "diffuse colour", "position"};

} // namespace

void LoadLight(const XmlNode& element, Light& light) {
    // Reset first, so that missing parts or values keep Light's defaults and no bit from an
    // earlier load stays set.
    light = Light{};
    const XmlNode* part = element.first_child.get();
    for (int p = 0; p < kLightParts && part != nullptr; ++p, part = part->next_sibling.get()) {
        const XmlNode* value = part->first_child.get();
        for (int v = 0; v < kLightPartValues && value != nullptr;
             ++v, value = value->next_sibling.get()) {
            // Values are stored flat, part by part: part 1's value 2 lands at kLightPartValues +
            // 2, and the same index picks its bit in dynamic_bits.
            const int n = p * kLightPartValues + v;
            bool dynamic = false;
            light.values[n] = LoadAnimatedValue(*value, DynamicWords::kOnlyDynamic, dynamic);
            if (dynamic)
                light.dynamic_bits |= static_cast<uint16_t>(1u << n);
        }
    }
}

void ValidateLightElement(const XmlNode& element, uint32_t curves, const Checker& light) {
    const uint32_t parts = CountXmlChildren(element);
    // A short count is reported, but checking goes on over the parts that exist.
    if (parts < kLightParts)
        light.Report(
            FormatProblem(kTooFew, "light", parts, "parts", static_cast<unsigned>(kLightParts)));
    const XmlNode* part = element.first_child.get();
    for (int p = 0; p < kLightParts && part != nullptr; ++p, part = part->next_sibling.get()) {
        // Each part's problems are reported under its name from kLightPartNames, indexed like the
        // parts.
        const Checker at_part = light.At(kLightPartNames[p]);
        const uint32_t values = CountXmlChildren(*part);
        // A part short of values is the light's problem, named after the part.
        if (values < kLightPartValues)
            light.Report(FormatProblem(kTooFew, kLightPartNames[p], values, "values",
                                       static_cast<unsigned>(kLightPartValues)));
        const XmlNode* value = part->first_child.get();
        for (int v = 0; v < kLightPartValues && value != nullptr;
             ++v, value = value->next_sibling.get())
            at_part.Item("value", static_cast<uint32_t>(v))
                .CheckAnimatedValue(*value, DynamicWords::kOnlyDynamic, curves);
    }
}

} // namespace korvane
