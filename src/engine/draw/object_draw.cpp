/*
 * Picks where one draw's vertices and texture coordinates come from, binds a glyph bitmap, and
 * builds an instance's model matrix. ChooseVertexSources asks DrawsFromBuffers once and then fills
 * either buffer names or client pointers, leaving the other kind at zero. BuildInstanceMatrix
 * writes only the model slot of the shared matrix set.
 */
#include "draw/object_draw.h"

#include <vector>

#include "mesh/manipulators.h"
#include "mesh/mesh_data.h"
#include "mesh/mesh_file.h"

namespace korvane {

bool DrawsFromBuffers(const ObjectDraw& draw) {
    // All four must hold, and the file is checked for null before it is read: with buffer support
    // but a position buffer of 0, the mesh draws from client arrays.
    return draw.caps.vbo && !draw.dynamic_mesh && draw.file != nullptr &&
           draw.file->position_buffer != 0;
}

VertexSources ChooseVertexSources(const ObjectDraw& draw) {
    const MeshData& mesh = *draw.mesh;
    const MeshFile* file = draw.file;
    const RippleCopy& ripple = GetRippleCopy(); // drawn instead of the mesh while it exists
    VertexSources sources;
    sources.buffers = DrawsFromBuffers(draw);
    if (sources.buffers) {
        sources.position_buffer = DrawnPositionBuffer(ripple, file->position_buffer);
        sources.normal_buffer = DrawnNormalBuffer(ripple, file->normal_buffer);
        sources.index_buffer = file->index_buffer;
        // The set index depends only on the mesh's set count and the stage, so the buffer path and
        // the array path pick the same set for each stage.
        for (int stage = 0; stage < kTextureStages; ++stage)
            sources.texture_coordinates.buffers[stage] =
                file->texture_set_buffers[TextureSetForStage(mesh.set_count, stage)];
        return sources;
    }
    sources.positions = DrawnPositions(ripple, mesh);
    sources.normals = DrawnNormals(ripple, mesh);
    sources.indices = mesh.indices.data();
    for (int stage = 0; stage < kTextureStages; ++stage) {
        const std::vector<float>& set =
            mesh.texture_sets[TextureSetForStage(mesh.set_count, stage)];
        // An empty set gives a null pointer, which TexCoordsOfStage reports as no coordinates, so
        // the stage's array stays off.
        sources.texture_coordinates.arrays[stage] = set.empty() ? nullptr : set.data();
    }
    return sources;
}

void BindGlyphBitmap(uint32_t gl_texture) {
    // Returns before glActiveTexture, so with no bitmap the active unit and its binding stay as
    // the material left them.
    if (gl_texture == 0)
        return;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, gl_texture);
}

void BuildInstanceMatrix(const ModelInstance& instance, float pen, bool billboard,
                         const CameraAngles& camera) {
    MatrixSet& matrices = GetMatrixSet();
    const std::array<float, kObjectValues>& v = instance.values;
    // Reset first, so nothing of the previous instance's matrix carries over.
    matrices.model = matrices.identity;
    Translate(MatrixSlot::kModel, v[kObjectPositionX] + pen, v[kObjectPositionY],
              v[kObjectPositionZ]);
    if (billboard) {
        // The inverse of the view's rotation Rz * Rx * Ry: the object faces the viewer.
        RotateY(MatrixSlot::kModel, -camera.y);
        RotateX(MatrixSlot::kModel, -camera.x);
        RotateZ(MatrixSlot::kModel, -camera.z);
    }
    // The object's own rotations come after any billboard rotation in the call order, and the
    // scale comes last.
    RotateX(MatrixSlot::kModel, v[kObjectRotationX]);
    RotateY(MatrixSlot::kModel, v[kObjectRotationY]);
    RotateZ(MatrixSlot::kModel, v[kObjectRotationZ]);
    Scale(MatrixSlot::kModel, v[kObjectScaleX], v[kObjectScaleY], v[kObjectScaleZ]);
}

} // namespace korvane
