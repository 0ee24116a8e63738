#include "draw/scene_fixed.h"

#include "draw/material.h"
#include "draw/material_fixed.h"
#include "gl/gl.h"
#include "math/matrices.h"
#include "mesh/mesh_data.h"
#include "model/project.h"

namespace korvane {

namespace {

// Positions and normals from the chosen sources. Client arrays are read only while no buffer
// is bound to either target; without buffer objects at all there is nothing to unbind.
void PointVertexArrays(const VertexSources& sources, const RenderCaps& caps) {
    if (sources.buffers) {
        glBindBuffer(GL_ARRAY_BUFFER, sources.position_buffer);
        glVertexPointer(3, GL_FLOAT, 0, nullptr);
        glBindBuffer(GL_ARRAY_BUFFER, sources.normal_buffer);
        glNormalPointer(GL_FLOAT, 0, nullptr);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, sources.index_buffer);
        return;
    }
    if (caps.vbo) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    glVertexPointer(3, GL_FLOAT, 0, sources.positions);
    glNormalPointer(GL_FLOAT, 0, sources.normals);
}

// The material itself, or the pass materials of its plan.
int PassMaterials(const Material& material, const Material* (&passes)[2]) {
    passes[0] = &material;
    passes[1] = nullptr;
    const PassPlan* plan = material.pass_plan.get();
    if (plan == nullptr || plan->single_pass)
        return 1;
    passes[0] = plan->first_pass.get();
    passes[1] = plan->second_pass.get();
    return plan->pass_count < 2 ? plan->pass_count : 2;
}

} // namespace

void DrawObjectFixed(Project& project, const ObjectDraw& draw) {
    Material* material = PoolGet(project.materials, draw.material);
    const MeshData& mesh = *draw.mesh;
    if (material == nullptr)
        return;

    const VertexSources sources = ChooseVertexSources(draw);
    PointVertexArrays(sources, draw.caps);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);

    const Material* passes[2];
    const int pass_count = PassMaterials(*material, passes);
    MatrixSet& matrices = GetMatrixSet();
    for (int pass = 0; pass < pass_count; ++pass) {
        // Each pass's material places its lights while the modelview is the camera's view
        // alone, so that light positions are world positions: for the second pass too, after
        // the first has left the last instance's modelview loaded.
        matrices.model = matrices.identity;
        ComputeModelview();
        LoadFixedMatrix(GL_MODELVIEW, matrices.modelview);
        ApplyMaterialFixed(passes[pass], project, draw.time, draw.camera.y, draw.camera.x,
                           draw.caps, sources.texture_coordinates);
        BindGlyphBitmap(draw.bitmap);
        // A mesh without indices has its material applied all the same, and draws nothing.
        if (mesh.index_count == 0)
            continue;
        for (const ModelInstance& instance : *draw.instances) {
            BuildInstanceMatrix(instance, draw.pen, draw.billboard, draw.camera);
            ComputeModelview();
            LoadFixedMatrix(GL_MODELVIEW, matrices.modelview);
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh.index_count), GL_UNSIGNED_SHORT,
                           sources.indices);
        }
    }

    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

void LoadProjectionFixed() {
    LoadFixedMatrix(GL_PROJECTION, GetMatrixSet().projection);
}

} // namespace korvane
