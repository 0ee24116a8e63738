/*
 * Draws one scene object on the shader path. DrawObjectShader finds the object's material and
 * makes the mesh's line list when a wireframe material needs one. ApplyMaterialShader then sets
 * the GL state, textures and uniforms and returns the program in use, and Position and Normal are
 * pointed at buffers or client arrays. Each instance is drawn after SetInstanceUniforms has sent
 * its matrices, and at the end every attribute array that this code or the material turned on is
 * turned off.
 */
#include "draw/scene_shader.h"

#include "draw/material.h"
#include "draw/shader_program.h"
#include "gl/gl.h"
#include "math/matrices.h"
#include "mesh/mesh_data.h"
#include "mesh/normals.h"
#include "model/project.h"

namespace korvane {

namespace {

// glGetAttribLocation gives -1 for a name the linked program lacks, so such an attribute is left
// off.
void PointAttribute(GLint location, GLint size, const void* pointer) {
    if (location < 0)
        return;
    glEnableVertexAttribArray(static_cast<GLuint>(location));
    glVertexAttribPointer(static_cast<GLuint>(location), size, GL_FLOAT, GL_FALSE, 0, pointer);
}

void DisableAttribute(GLint location) {
    if (location >= 0)
        glDisableVertexAttribArray(static_cast<GLuint>(location));
}

// "Position" and "Normal" from the chosen sources. Lines are drawn from the client-side line
// list, so a wireframe draw binds no index buffer.
void PointVertexAttributes(const ShaderProgram& program, const VertexSources& sources,
                           bool wireframe) {
    if (sources.buffers) {
        glBindBuffer(GL_ARRAY_BUFFER, sources.position_buffer);
        PointAttribute(program.position, 3, nullptr);
        glBindBuffer(GL_ARRAY_BUFFER, sources.normal_buffer);
        PointAttribute(program.normal, 3, nullptr);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, wireframe ? 0 : sources.index_buffer);
        return;
    }
    // With both targets unbound, the pointers here and the index pointer of the triangle draw are
    // client addresses.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    PointAttribute(program.position, 3, sources.positions);
    PointAttribute(program.normal, 3, sources.normals);
}

void DrawInstances(const ShaderProgram& program, const ObjectDraw& draw,
                   const VertexSources& sources, bool wireframe) {
    const MeshData& mesh = *draw.mesh;
    for (const ModelInstance& instance : *draw.instances) {
        BuildInstanceMatrix(instance, draw.pen, draw.billboard, draw.camera);
        SetInstanceUniforms(program);
        // The line list is read as twice as many indices as the triangle list, from client memory,
        // since PointVertexAttributes bound no index buffer for a wireframe draw.
        if (wireframe)
            glDrawElements(GL_LINES, static_cast<GLsizei>(2 * mesh.index_count), GL_UNSIGNED_SHORT,
                           mesh.line_indices->data());
        else
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh.index_count), GL_UNSIGNED_SHORT,
                           sources.indices);
    }
}

} // namespace

void DrawObjectShader(Project& project, const ObjectDraw& draw) {
    Material* material = PoolGet(project.materials, draw.material);
    MeshData& mesh = *draw.mesh;
    if (material == nullptr)
        return;
    // Lines are made only for a mesh that has triangles to draw.
    if (material->wireframe && !mesh.line_indices && mesh.index_count != 0)
        GenerateLineIndexArray(mesh);

    const VertexSources sources = ChooseVertexSources(draw);
    const ShaderProgram* program =
        ApplyMaterialShader(*material, project, draw.time, draw.camera.y, draw.camera.x, draw.caps,
                            sources.texture_coordinates);
    // Without a program in use nothing is drawn; the culling, depth and blend state the material
    // set stays as it is.
    if (program == nullptr)
        return;
    BindGlyphBitmap(draw.bitmap);
    const bool wireframe = material->wireframe != 0;
    PointVertexAttributes(*program, sources, wireframe);

    // A mesh without indices has its material applied all the same, and draws nothing.
    if (mesh.index_count != 0)
        DrawInstances(*program, draw, sources, wireframe);

    // Enabled attribute arrays stay enabled in GL state from draw to draw, so each one that may
    // have been turned on here or by ApplyMaterialShader is turned off.
    DisableAttribute(program->position);
    DisableAttribute(program->normal);
    for (GLint location : program->texcoord_in)
        DisableAttribute(location);
}

} // namespace korvane
