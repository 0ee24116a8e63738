// One draw of a mesh with a material, as the scene walk hands it to either drawing path, and
// what both paths share about it: where its positions, normals, indices and each stage's
// texture coordinates come from, the model matrix of an instance, and the blend table. It
// holds nothing particular to the fixed function or to shaders, so that a build without one
// of the paths (OpenGL ES 2 has no fixed function) takes it as it is.
#pragma once

#include <array>
#include <cstdint>

#include "draw/material.h"
#include "draw/scene.h"
#include "gl/gl.h"
#include "gl/render_caps.h"
#include "math/matrices.h"

namespace korvane {

struct MeshData;
struct MeshFile;

struct ObjectDraw {
    const SceneObject* object = nullptr;
    MeshData* mesh = nullptr;       // never none
    const MeshFile* file = nullptr; // the mesh file whose buffer objects may be drawn from;
                                    // none for dynamic meshes, which use client arrays
    bool dynamic_mesh = false;
    uint16_t material = 0;
    const InstanceList* instances = nullptr;
    bool billboard = false;
    float pen = 0.0f;    // moves glyphs of a text along the line; 0 for everything else
    uint32_t bitmap = 0; // a glyph's bitmap texture, bound after the material; 0 = none
    uint32_t time = 0;   // the object's time
    RenderCaps caps;     // in force for this frame
    CameraAngles camera; // of the view matrix, for objects that face the camera
};

// Where the texture coordinates of the three stages come from for one draw: the mesh file's
// buffer objects, or its client arrays (2 floats per vertex), already chosen per stage by the
// mesh's set count. A mesh without texture sets (a Swirl dynamic mesh) has neither.
struct TexCoordSources {
    std::array<uint32_t, kTextureStages> buffers{};
    std::array<const float*, kTextureStages> arrays{};
};

// The coordinates one stage reads: a buffer object, a client array, or neither. With neither
// the stage's coordinate array stays off on both paths, rather than OpenGL reading from a
// null pointer.
struct StageTexCoords {
    uint32_t buffer = 0;
    const float* array = nullptr;
    bool none() const { return buffer == 0 && array == nullptr; }
};
inline StageTexCoords TexCoordsOfStage(const TexCoordSources& sources, int stage) {
    if (sources.buffers[stage] != 0)
        return {sources.buffers[stage], nullptr};
    return {0, sources.arrays[stage]};
}

// Whether a draw reads its mesh from buffer objects: a mesh file that has them, when the
// frame's caps allow them (never a dynamic mesh, which changes every frame).
bool DrawsFromBuffers(const ObjectDraw& draw);

// The vertex sources of one draw: the mesh file's buffer objects when the frame uses them and
// the mesh has them, else client arrays (always for dynamic meshes, which change every frame).
// While a Rippler's copy of the mesh exists its positions and normals are read instead of the
// mesh's. Each stage reads set 1, or its own set when the mesh has that many.
struct VertexSources {
    bool buffers = false;
    uint32_t position_buffer = 0, normal_buffer = 0, index_buffer = 0;
    const float* positions = nullptr;
    const float* normals = nullptr;
    const uint16_t* indices = nullptr; // none with buffers: the index buffer is drawn from
    TexCoordSources texture_coordinates;
};
VertexSources ChooseVertexSources(const ObjectDraw& draw);

// Builds the model matrix of an instance in the matrix set: translate (x + pen, y, z); for a
// billboard, turn back the camera's rotation; rotate about x, y and z; scale.
void BuildInstanceMatrix(const ModelInstance& instance, float pen, bool billboard,
                         const CameraAngles& camera);

// Binds a glyph's bitmap (a GL texture name, 0 = none) to GL_TEXTURE_2D on texture unit 0:
// both paths call it right after each pass's material is applied.
void BindGlyphBitmap(uint32_t gl_texture);

// One row of the blend table: the two factors and the equation.
struct BlendRow {
    GLenum source;
    GLenum destination;
    GLenum equation;
};

// Blend functions 0 to 4; larger values leave blending as it was.
inline constexpr std::array<BlendRow, 5> kBlendTable = {{
    {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD}, // 0: alpha blending
    {GL_ONE, GL_ONE, GL_FUNC_ADD},                       // 1: additive
    {GL_ONE, GL_ZERO, GL_FUNC_ADD},                      // 2: opaque
    {GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD},       // 3: premultiplied alpha
    {GL_SRC_ALPHA, GL_ONE, GL_FUNC_REVERSE_SUBTRACT},    // 4: subtractive
}};

// The row of a material's blend function, or none for a function that leaves the blending
// of the previous draw.
inline const BlendRow* BlendRowOf(uint8_t blend_function) {
    return blend_function < kBlendTable.size() ? &kBlendTable[blend_function] : nullptr;
}

} // namespace korvane
