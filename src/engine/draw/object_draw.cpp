#include "draw/object_draw.h"

#include <vector>

#include "mesh/mesh_data.h"
#include "mesh/mesh_file.h"

namespace korvane {

VertexSources ChooseVertexSources(const ObjectDraw& draw) {
    const MeshData& mesh = *draw.mesh;
    const MeshFile* file = draw.file;
    VertexSources sources;
    sources.buffers =
        draw.caps.vbo && !draw.dynamic_mesh && file != nullptr && file->position_buffer != 0;
    if (sources.buffers) {
        sources.position_buffer = file->position_buffer;
        sources.normal_buffer = file->normal_buffer;
        sources.index_buffer = file->index_buffer;
        for (int stage = 0; stage < kTextureStages; ++stage)
            sources.texture_coordinates.buffers[stage] =
                file->texture_set_buffers[TextureSetForStage(mesh.set_count, stage)];
        return sources;
    }
    sources.positions = mesh.positions.data();
    sources.normals = mesh.normals.data();
    sources.indices = mesh.indices.data();
    for (int stage = 0; stage < kTextureStages; ++stage) {
        const std::vector<float>& set =
            mesh.texture_sets[TextureSetForStage(mesh.set_count, stage)];
        sources.texture_coordinates.arrays[stage] = set.empty() ? nullptr : set.data();
    }
    return sources;
}

void BuildInstanceMatrix(const ModelInstance& instance, float pen, bool billboard,
                         const CameraAngles& camera) {
    MatrixSet& matrices = GetMatrixSet();
    const std::array<float, kObjectValues>& v = instance.values;
    matrices.model = matrices.identity;
    Translate(MatrixSlot::kModel, v[kObjectPositionX] + pen, v[kObjectPositionY],
              v[kObjectPositionZ]);
    if (billboard) {
        // The inverse of the view's rotation Rz * Rx * Ry: the object faces the viewer.
        RotateY(MatrixSlot::kModel, -camera.y);
        RotateX(MatrixSlot::kModel, -camera.x);
        RotateZ(MatrixSlot::kModel, -camera.z);
    }
    RotateX(MatrixSlot::kModel, v[kObjectRotationX]);
    RotateY(MatrixSlot::kModel, v[kObjectRotationY]);
    RotateZ(MatrixSlot::kModel, v[kObjectRotationZ]);
    Scale(MatrixSlot::kModel, v[kObjectScaleX], v[kObjectScaleY], v[kObjectScaleZ]);
}

} // namespace korvane
