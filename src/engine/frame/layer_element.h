// A layer as a document gives it: reading one layer element of the tracks section into a
// Layer, and checking it before anything is loaded, the two side by side as for every other
// kind of item.
#pragma once

#include <cstdint>

namespace korvane {

class Checker;
struct Layer;
struct XmlNode;

// Reads a layer element: its attributes (scene "id", "space_before", "length", "offset",
// render "type", "rtex" for the four target types, "clearcolor", "clearcolorbuffer",
// "clearzbuffer") and its nine camera children. Only the word "dynamic" makes a camera value
// a curve; the projection child reads "ortographic" as an orthographic camera.
void LoadLayerElement(const XmlNode& element, Layer& layer);

// The number of items of the pools a layer names.
struct LayerReferences {
    uint32_t curves = 0;
    uint32_t scenes = 0;
    uint32_t lights = 0;
    uint32_t image_files = 0;
    uint32_t cube_maps = 0;
};

// Where a track's next layer starts: the sum of space_before + length of the layers before
// it. Once a layer breaks the track's time line, the layers after it are not measured
// against a start that means nothing.
struct TrackTime {
    int64_t start = 0;
    bool measured = true;
};

// What a layer element lacks for loading: its attributes, handles that name items, nine
// camera values, and a span that neither ends before it starts nor after the longest
// production. Advances the track's time by the layer's span.
void ValidateLayerElement(const XmlNode& element, const LayerReferences& references,
                          TrackTime& time, const Checker& layer);

} // namespace korvane
