// The shader path of scene drawing: a mesh drawn with its material's GLSL program from
// vertex attributes, one draw per instance with the instance's matrices as uniforms. The
// fixed-function path (scene_fixed) has the same shape; DrawScene picks one of the two for
// the whole frame.
#pragma once

#include "draw/object_draw.h"

namespace korvane {

struct Project;

// Draws every instance of one object draw: vertex sources, the material with its program
// (ApplyMaterialShader), then every instance with its matrices as uniforms.
void DrawObjectShader(Project& project, const ObjectDraw& draw);

} // namespace korvane
