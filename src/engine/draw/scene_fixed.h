// The fixed-function path of scene drawing: a mesh drawn from vertex, normal and texture-
// coordinate arrays with OpenGL's own matrices, once per pass of its material's pass plan,
// one draw per instance. The shader path (scene_shader) has the same shape; DrawScene picks
// one of the two for the whole frame.
#pragma once

#include "draw/object_draw.h"

namespace korvane {

struct Project;

// Draws every instance of one object draw: vertex sources, then per pass of the material's
// pass plan the material (ApplyMaterialFixed) and every instance with its modelview loaded.
void DrawObjectFixed(Project& project, const ObjectDraw& draw);

// Hands the projection matrix of the matrix set to OpenGL's projection matrix, which this
// path draws with; the frame renderer calls it once the layer's projection is set.
void LoadProjectionFixed();

} // namespace korvane
