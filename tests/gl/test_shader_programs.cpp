// Generated and custom GLSL programs on a real GL context: every kind of generated text
// compiles and links with its locations found, custom shaders get their uniform slots, a
// program that fails to build is reported once, and applying a material sets the program,
// blending, textures and uniforms it defines.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "draw/light.h"
#include "draw/material.h"
#include "draw/shader_gen.h"
#include "draw/shader_program.h"
#include "gl/gl_harness.h"
#include "math/matrices.h"
#include "model/project.h"

using namespace korvane;
using namespace korvane::gltest;

namespace {

// Fixture for GLSL program tests. Each test gets a fresh project and an empty ProgramShareIndex.
// Every Prepare passes that same index, so a material prepared later in one test can reuse the
// program of an earlier one; the shared_from checks below rely on this.
struct ShaderPrograms : testing::Test {
    std::unique_ptr<Project> project = CreateProject();
    ProgramShareIndex index;

    // A fatal assertion in SetUp makes gtest skip the test body, so no test touches GL without a
    // ready context.
    void SetUp() override { ASSERT_TRUE(GlReady()) << GlFailure(); }
    // Puts back what applying materials changes, as the renderer set-up leaves it, for the
    // tests that run after these.
    void TearDown() override {
        // Program 0 is bound first, so none of the state resets below, and no later fixed-function
        // test, runs with a material's program still bound.
        glUseProgram(0);
        glBlendFunc(GL_ONE, GL_ZERO);
        glBlendEquation(GL_FUNC_ADD);
        glDisable(GL_CULL_FACE);
        glEnable(GL_DEPTH_TEST);
        glLineWidth(1.0f);
        // The project goes last, after the GL state has been put back.
        DestroyProject(std::move(project));
    }

    // A curve of one constant segment whose length is UINT32_MAX, so it yields its value at any
    // time these tests pass (0 or 10). The returned handle is what MakeDynamicValue and
    // uniform_curves take.
    uint32_t AddCurve(float value) {
        const uint32_t handle = PoolAdd(project->curves);
        FunctionCurve& curve = *PoolGet(project->curves, handle);
        curve.segment_count = 1;
        curve.segment_kinds[0] = CurveKind::kConstant;
        curve.segment_lengths[0] = UINT32_MAX;
        curve.segment_parameters[0][0] = value;
        return handle;
    }

    // Nine static light values, then each (index, curve) pair makes that value dynamic and sets
    // its bit. For example, {{6, c}} sets bit 1u << 6 = 64. The apply test reads values 6 to 8
    // back as the light's position.
    uint32_t AddLight(std::array<float, 9> values,
                      std::vector<std::pair<int, uint32_t>> dynamic = {}) {
        const uint32_t handle = PoolAdd(project->lights);
        Light& light = *PoolGet(project->lights, handle);
        for (int i = 0; i < 9; ++i)
            light.values[i] = MakeStaticValue(values[i]);
        // Pairs are applied after all nine static values, so a dynamic entry always overrides the
        // static number at its index.
        for (auto [value, curve] : dynamic) {
            light.values[value] = MakeDynamicValue(curve);
            light.dynamic_bits |= 1u << value;
        }
        return handle;
    }

    // The TextureRef is aggregate-initialised from kind and handle, so its other members are
    // value-initialised.
    uint32_t AddRef(TextureRefKind kind, uint32_t handle) {
        const uint32_t ref = PoolAdd(project->texture_refs);
        *PoolGet(project->texture_refs, ref) = TextureRef{kind, handle};
        return ref;
    }
    uint32_t AddImageRef() {
        return AddRef(TextureRefKind::kImage, AddImage(project->image_files, 4, 4, 1));
    }
    uint32_t AddCubeRef() {
        return AddRef(TextureRefKind::kCubeMap, AddCube(project->cube_maps, 4));
    }

    // A grey material with depth test, configured further by the caller. The colour is not
    // 0 or 1, so that the linker cannot fold away what it multiplies.
    uint32_t AddMaterial(const std::function<void(Material&)>& setup = {}) {
        // The pool hands back a handle. Materials added in order get handles 1, 2, 3 and so on,
        // which the shared_from and error-message checks count on.
        const uint32_t handle = PoolAdd(project->materials);
        Material& material = *PoolGet(project->materials, handle);
        // Sets four consecutive values starting at kMaterialRed, all to 0.75.
        for (int i = 0; i < 4; ++i)
            material.values[kMaterialRed + i] = MakeStaticValue(0.75f);
        material.depth_test = 1;
        // The caller's setup runs after the defaults, so it can override the colour or the depth
        // test.
        if (setup)
            setup(material);
        return handle;
    }

    // Looks the material up by handle each time instead of keeping a reference across later pool
    // additions.
    Material& Get(uint32_t handle) { return *PoolGet(project->materials, handle); }

    // Builds or reuses the material's program from its lights and texture refs. It returns false
    // for a program that fails to build. It returns true for a material that shares an earlier
    // failed program, as the failure test shows with its second material.
    bool Prepare(uint32_t handle) {
        return PrepareMaterialProgram(project->materials, handle, project->lights,
                                      project->texture_refs, index);
    }
};

// Sets both the value and its dynamic flag. In the apply test, a dynamic red read back through
// uniform slot 0 carries the curve's value.
void SetDynamic(Material& material, MaterialValue value, uint32_t curve) {
    material.values[value] = MakeDynamicValue(curve);
    material.dynamic[value] = 1;
}

// Fills one stage's texture ref, coordinate generation, function and rotation. In the build test,
// only generation 0 gives the program a coordinate attribute.
void SetStage(Material& material, int stage, uint32_t ref, uint8_t generation, uint8_t function = 0,
              uint8_t rotation = 0) {
    material.textures[stage] = ref;
    material.coordinate_generation[stage] = generation;
    material.functions[stage] = function;
    material.rotation[stage] = rotation;
}

// Returns 0 if the query writes nothing.
GLint Integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// The buffer is prefilled with -99, so an entry the query never writes shows as -99 rather than a
// plausible 0. count must cover the whole uniform, because glGetUniformfv writes all of it.
std::vector<float> UniformValues(GLuint program, GLint location, size_t count) {
    std::vector<float> values(count, -99.0f);
    glGetUniformfv(program, location, values.data());
    return values;
}

TEST_F(ShaderPrograms, EveryKindOfGeneratedProgramBuildsWithItsLocations) {
    const uint32_t image = AddImageRef();
    const uint32_t cube = AddCubeRef();
    const uint32_t red = AddCurve(0.5f);
    // light1 has values 0 and 4 driven by the red curve, and light2 has value 3. This gives the
    // generated text uniform slots fed by light curves.
    const uint32_t light1 = AddLight({0.1f, 0.1f, 0.1f, 1, 1, 1, 0, 5, 5}, {{0, red}, {4, red}});
    const uint32_t light2 = AddLight({0, 0, 0, 0.5f, 0.5f, 0.5f, 5, 0, 0}, {{3, red}});

    struct Case {
        std::string name;
        std::function<void(Material&)> setup;
    };
    // Every case must produce different shader text, since each one is asserted to own its program
    // (shared_from 0).
    std::vector<Case> cases = {
        {"static colour", {}},
        {"two lights, dynamic colour, fog coloured by a light",
         [&](Material& m) {
             SetDynamic(m, kMaterialRed, red);
             m.light1 = light1;
             m.light2 = light2;
             m.normalization = 1;
             m.fog_type = 1;
             m.fog_color = light2;
             SetDynamic(m, kMaterialFogEnd, red);
         }},
        {"one light, white fog",
         [&](Material& m) {
             m.light1 = light1;
             m.fog_type = 2;
             m.values[kMaterialFogEnd] = MakeStaticValue(50.0f);
         }},
        {"three stages: rotated sphere map, reflected cube map, model coordinates",
         [&](Material& m) {
             SetStage(m, 0, image, 1, 1, 1);
             SetStage(m, 1, cube, 2, 3);
             SetStage(m, 2, image, 0, 0);
         }},
        {"sphere map, slot 3 set after an unset slot 2",
         [&](Material& m) {
             SetStage(m, 0, image, 1, 3);
             SetStage(m, 2, image, 0);
         }},
    };
    // Functions 0, 1, 2, 4 and 5 are expected to sample stage 2. Function 9 is above 5, so by the
    // check further down it passes stage 1 on unsampled.
    for (uint8_t function : {0, 1, 2, 4, 5, 9}) {
        cases.push_back(
            {"stage 2 function " + std::to_string(function), [&, function](Material& m) {
                 SetStage(m, 0, image, 0, 0);
                 SetStage(m, 1, image, 0, function);
                 SetDynamic(m, kMaterialRed, red);
             }});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t handle = AddMaterial(c.setup);
        // Standard output is captured so that any build error printed by Prepare can be shown on
        // failure and is expected to be empty on success.
        testing::internal::CaptureStdout();
        const bool built = Prepare(handle);
        const std::string printed = testing::internal::GetCapturedStdout();
        const Material& material = Get(handle);
        const ShaderProgram& record = *material.shader_program;
        ASSERT_TRUE(built) << printed << record.vertex_text << "\n" << record.fragment_text;
        EXPECT_EQ(printed, "");
        // shared_from 0 means this record owns its program. A nonzero value names the material it
        // reuses.
        ASSERT_EQ(record.shared_from, 0u) << "every case differs from the others";
        EXPECT_NE(record.program, 0u);
        EXPECT_EQ(Integer(GL_CURRENT_PROGRAM), static_cast<GLint>(record.program));
        // The log holds the vertex compile result under "VS:", then the fragment result after
        // "\nFS:".
        EXPECT_EQ(record.compile_log.substr(0, 3), "VS:");
        EXPECT_NE(record.compile_log.find("\nFS:"), std::string::npos);

        EXPECT_GE(record.position, 0);
        EXPECT_GE(record.projection, 0);
        EXPECT_GE(record.modelview, 0);
        // No generated program here declares a separate model matrix.
        EXPECT_EQ(record.modelmatrix, -1);
        // The view matrix and the first light position are present exactly when light1 is set, and
        // the second light position when light2 is.
        const bool lit = material.light1 != 0;
        EXPECT_EQ(record.viewmatrix >= 0, lit);
        EXPECT_EQ(record.light_position1 >= 0, lit);
        EXPECT_EQ(record.light_position2 >= 0, material.light2 != 0);
        // A uniform slot has a location exactly when a curve drives it.
        for (int i = 0; i < kUniformSlots; ++i)
            EXPECT_EQ(record.uniform_locations[i] >= 0, record.uniform_curves[i] != 0) << i;
        for (int i = 0; i < kTextureStages; ++i) {
            // Only a stage whose code runs reads its texture and coordinates; an unknown
            // stage 2 function passes stage 1 on without sampling.
            const bool active = material.textures[0] && (i < 1 || material.textures[1]) &&
                                (i < 2 || material.textures[2]);
            const bool sampled = active && !(i == 1 && material.functions[1] > 5);
            EXPECT_EQ(record.texcoord_in[i] >= 0, sampled && material.coordinate_generation[i] == 0)
                << i;
            static const char* const samplers[] = {"Texture0", "Texture1", "Texture2"};
            // Each sampled stage's sampler uniform must hold its own unit: Texture0 holds 0,
            // Texture1 holds 1, and so on.
            const GLint sampler = glGetUniformLocation(record.program, samplers[i]);
            if (sampled) {
                GLint unit = -1;
                glGetUniformiv(record.program, sampler, &unit);
                EXPECT_EQ(unit, i);
            }
        }
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    // A material with the texts of an earlier one builds nothing and uses that program.
    const uint32_t copy = AddMaterial();
    // The default material produces the same text as the "static colour" case. That case was
    // material 1, so the copy shares it.
    EXPECT_TRUE(Prepare(copy));
    // The sharer's own record holds no program object (0). ProgramInUse resolves it to material
    // 1's record.
    EXPECT_EQ(Get(copy).shader_program->shared_from, 1u);
    EXPECT_EQ(Get(copy).shader_program->program, 0u);
    EXPECT_EQ(ProgramInUse(Get(copy), project->materials), Get(1).shader_program.get());
}

// The slot names are one-based: u3 is uniform slot 2 and u24 is slot 23, matching the
// uniform_curves indices set below.
const char kCustomVertex[] = "attribute vec4 Position;\n"
                             "uniform mat4 Projection;\n"
                             "uniform mat4 Modelview;\n"
                             "uniform float u3;\n"
                             "varying float v;\n"
                             "void main(void)\n{\n"
                             "  v = u3;\n"
                             "  gl_Position = Projection * (Modelview * Position);\n"
                             "}";
const char kCustomFragment[] = "varying float v;\n"
                               "uniform float u24;\n"
                               "void main(void)\n{\n"
                               "  gl_FragColor = vec4(v, u24, 0.0, 1.0);\n"
                               "}";

TEST_F(ShaderPrograms, CustomShadersTakeTheirTextsAndUniformSlots) {
    const uint32_t third = AddCurve(0.25f);
    const uint32_t last = AddCurve(0.75f);
    const uint32_t handle = AddMaterial([&](Material& m) {
        m.use_custom_shaders = 1;
        m.custom.vertex_shader = kCustomVertex;
        m.custom.fragment_shader = kCustomFragment;
        m.custom.uniform_curves[2] = third;
        m.custom.uniform_curves[23] = last;
        // Slot 5 has a curve but the texts declare no u6, so its location stays -1 while slots 2
        // and 23 get one.
        m.custom.uniform_curves[5] = third; // the shaders have no "u6"
    });
    ASSERT_TRUE(Prepare(handle));
    Material& material = Get(handle);
    const ShaderProgram& record = *material.shader_program;
    EXPECT_EQ(record.vertex_text, kCustomVertex);
    // fragment_length excludes the string's terminating zero, hence sizeof minus 1.
    EXPECT_EQ(record.fragment_length, sizeof kCustomFragment - 1);
    EXPECT_EQ(record.shared_from, 0u);
    for (int i = 0; i < kUniformSlots; ++i)
        EXPECT_EQ(record.uniform_locations[i] >= 0, i == 2 || i == 23) << i;
    // The custom texts declare no normal or light position, so both locations are -1.
    EXPECT_EQ(record.normal, -1);
    EXPECT_EQ(record.light_position1, -1);

    // Applying at time 0 loads each slot from its curve: 0.25 into slot 2 and 0.75 into slot 23.
    ShaderProgram* in_use =
        ApplyMaterialShader(material, *project, 0, 0.0f, 0.0f, GetRenderCaps(), {});
    ASSERT_EQ(in_use, &record);
    EXPECT_EQ(UniformValues(record.program, record.uniform_locations[2], 1)[0], 0.25f);
    EXPECT_EQ(UniformValues(record.program, record.uniform_locations[23], 1)[0], 0.75f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShaderPrograms, AProgramThatDoesNotBuildIsReportedOnceAndKept) {
    const uint32_t image = AddImageRef();
    // Reflection mapping on a 2D texture: vec3 coordinates out, vec2 in; both compile, the
    // link fails. The second material shares that program and is not reported again.
    auto reflect_2d = [&](Material& m) { SetStage(m, 0, image, 2); };
    // Two materials with identical texts: the first fails to link and is reported, and the second
    // reuses that program silently and returns true.
    const uint32_t first = AddMaterial(reflect_2d);
    const uint32_t second = AddMaterial(reflect_2d);
    // The fragment text has a syntax error, so this program fails at compile rather than at link.
    const uint32_t custom = AddMaterial([](Material& m) {
        m.use_custom_shaders = 1;
        m.custom.vertex_shader = kCustomVertex;
        m.custom.fragment_shader = "void main(void)\n{\n  gl_FragColor = vec4(1.0) +;\n}";
    });
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Prepare(first));
    EXPECT_TRUE(Prepare(second));
    EXPECT_FALSE(Prepare(custom));
    const std::string printed = testing::internal::GetCapturedStdout();

    // Each report names the material by its handle and tags the log part: "link:" for the link
    // failure, "FS:" for a fragment compile failure.
    const std::string link_line = "Error: material 1: the shader program does not link: link: ";
    const std::string compile_line = "Error: material 3: the shader program does not link: FS: ";
    ASSERT_EQ(printed.compare(0, link_line.size(), link_line), 0) << printed;
    const size_t second_line = printed.find('\n') + 1;
    ASSERT_EQ(printed.compare(second_line, compile_line.size(), compile_line), 0) << printed;
    // The third newline must be the last character, so exactly two lines were printed and the
    // sharing material added none.
    EXPECT_EQ(printed.find('\n', second_line), printed.size() - 1) << printed;
    // The link log names the varying whose type differs between the two stages.
    EXPECT_NE(printed.find("TexCoordOut1"), std::string::npos) << printed;

    // Kept as it is: the record, its names and its log; drawing goes on with it.
    EXPECT_EQ(Get(second).shader_program->shared_from, first);
    // The failed program object is kept rather than deleted, so the sharer still has something to
    // use.
    EXPECT_NE(Get(first).shader_program->program, 0u);
    EXPECT_NE(Get(custom).shader_program->compile_log.find("\nFS:0:"), std::string::npos)
        << Get(custom).shader_program->compile_log;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Applying the sharer hands back the first material's record, even though that program never
    // linked.
    EXPECT_EQ(ApplyMaterialShader(Get(second), *project, 0, 0, 0, GetRenderCaps(), {}),
              Get(first).shader_program.get());
    // Clears the GL error left by binding the unlinked program, so the next test starts clean.
    glGetError(); // using a program that did not link is an error the draw lives with
}

TEST_F(ShaderPrograms, ApplyingSetsStateProgramTexturesAndUniforms) {
    const uint32_t image = AddImageRef();
    const uint32_t cube = AddCubeRef();
    const uint32_t red_a = AddCurve(0.25f);
    const uint32_t red_b = AddCurve(0.625f);
    const uint32_t width = AddCurve(3.0f);
    const uint32_t light_x = AddCurve(-4.0f);
    // The light's position is (0, 2, 3), with x replaced by the curve's -4.
    const uint32_t light = AddLight({0, 0, 0, 1, 1, 1, 0, 2, 3}, {{6, light_x}});
    auto setup = [&](Material& m) {
        SetDynamic(m, kMaterialRed, red_a);
        m.light1 = light;
        // Blend row 4 is checked below as reverse subtract of source alpha and one.
        m.blend_function = 4;
        m.backface_culling = 1;
        m.depth_test = 0;
        m.wireframe = 1;
        SetDynamic(m, kMaterialLineWidth, width);
        SetStage(m, 0, image, 0, 0, 1);
        SetStage(m, 1, cube, 2, 1);
        m.wrap_modes[0] = 1;
    };
    const uint32_t owner = AddMaterial(setup);
    // The sharer differs only in its red curve and blend row. Neither changes the text, so it is
    // expected to share owner's program.
    const uint32_t sharer = AddMaterial([&](Material& m) {
        setup(m);
        SetDynamic(m, kMaterialRed, red_b);
        m.blend_function = 0;
    });
    ASSERT_TRUE(Prepare(owner));
    ASSERT_TRUE(Prepare(sharer));
    ASSERT_EQ(Get(sharer).shader_program->shared_from, owner);
    const ShaderProgram& program = *Get(owner).shader_program;

    // Only stage 0 has a coordinate array. Stage 1 uses generation 2 and needs none.
    const float coordinates[] = {0, 0, 1, 0, 1, 1};
    TexCoordSources sources;
    sources.arrays = {coordinates, nullptr, nullptr};
    RenderCaps caps = GetRenderCaps();
    // With buffer objects off, the attribute pointer must be the client array's own address, which
    // the check below compares against.
    caps.vbo = 0;
    glUseProgram(0);
    const float camera_y = 90.0f, camera_x = 30.0f;
    // Applies at time 10 with camera angles Y 90 and X 30, starting from no bound program.
    ASSERT_EQ(ApplyMaterialShader(Get(owner), *project, 10, camera_y, camera_x, caps, sources),
              &program);

    EXPECT_EQ(Integer(GL_CURRENT_PROGRAM), static_cast<GLint>(program.program));
    EXPECT_EQ(Integer(GL_BLEND_EQUATION_RGB), GL_FUNC_REVERSE_SUBTRACT);
    EXPECT_EQ(Integer(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(Integer(GL_BLEND_DST_RGB), GL_ONE);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    GLfloat line_width = 0;
    glGetFloatv(GL_LINE_WIDTH, &line_width);
    // The line width comes from the dynamic curve (3.0), not from a static value.
    EXPECT_EQ(line_width, 3.0f);

    EXPECT_EQ(UniformValues(program.program, program.uniform_locations[0], 1)[0], 0.25f);
    // The light position is uploaded as a point with w set to 1.
    EXPECT_EQ(UniformValues(program.program, program.light_position1, 4),
              (std::vector<float>{-4, 2, 3, 1}));
    // Stage 2 holds the cube map and is processed last: X by +30 degrees, then Y by +90.
    const std::vector<float> texture_matrix =
        UniformValues(program.program, program.texture_matrix, 16);
    MatrixSet& matrices = GetMatrixSet();
    // The uniform equals the texture matrix left in the MatrixSet, so the matrix is built there
    // and then uploaded.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(texture_matrix[i], matrices.texture[i]) << i;
    // c30 is about 0.866. Entry 1 holds 0.5, the sine of 30 degrees, and entry 0 is zero from the
    // 90-degree turn.
    const float c30 = std::cos(30.0f * 3.14159265f / 180.0f);
    EXPECT_NEAR(texture_matrix[0], 0.0f, 1e-6);
    EXPECT_NEAR(texture_matrix[1], 0.5f, 1e-6);
    EXPECT_NEAR(texture_matrix[2], -c30, 1e-6);
    EXPECT_NEAR(texture_matrix[5], c30, 1e-6);

    // Stage 0's image is bound on unit 0, and its wrap mode 1 shows as clamp to edge.
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D),
              static_cast<GLint>(PoolGet(project->image_files, 1)->gl_texture));
    GLint wrap = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
    // Stage 1's cube map is bound on unit 1.
    glActiveTexture(GL_TEXTURE1);
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_CUBE_MAP),
              static_cast<GLint>(PoolGet(project->cube_maps, 1)->gl_texture));
    glActiveTexture(GL_TEXTURE0);
    const GLuint texcoord = static_cast<GLuint>(program.texcoord_in[0]);
    GLint enabled = 0;
    glGetVertexAttribiv(texcoord, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, GL_TRUE);
    void* pointer = nullptr;
    glGetVertexAttribPointerv(texcoord, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    EXPECT_EQ(pointer, coordinates);
    // Each apply enables the attribute again. It is switched off after each one so the enable does
    // not leak into the next check or test.
    glDisableVertexAttribArray(texcoord);

    // The sharer drives the same program with its own curve and its own blend row.
    ASSERT_EQ(ApplyMaterialShader(Get(sharer), *project, 10, 0, 0, caps, sources), &program);
    EXPECT_EQ(UniformValues(program.program, program.uniform_locations[0], 1)[0], 0.625f);
    // Blend row 0 is add with one minus source alpha. Only the equation and destination are
    // checked.
    EXPECT_EQ(Integer(GL_BLEND_EQUATION_RGB), GL_FUNC_ADD);
    EXPECT_EQ(Integer(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);
    glDisableVertexAttribArray(texcoord);

    // Blend rows beyond the table leave the blending as it was.
    Get(sharer).blend_function = 9;
    glBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
    ApplyMaterialShader(Get(sharer), *project, 10, 0, 0, caps, sources);
    EXPECT_EQ(Integer(GL_BLEND_EQUATION_RGB), GL_FUNC_REVERSE_SUBTRACT);
    glDisableVertexAttribArray(texcoord);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A stage with model coordinates on a mesh that has none (a Swirl dynamic mesh has no
// texture sets): there is nothing to point the stage's attribute at, from client memory or
// from buffer objects, so the attribute is switched off, as the fixed-function path switches
// its array off, instead of reading from a null pointer.
TEST_F(ShaderPrograms, AStageWithoutCoordinatesLeavesItsAttributeOff) {
    const uint32_t image = AddImageRef();
    const uint32_t handle = AddMaterial([&](Material& m) { SetStage(m, 0, image, 0); });
    ASSERT_TRUE(Prepare(handle));
    const ShaderProgram& program = *Get(handle).shader_program;
    // Generation 0 on a textured stage 0 declares the attribute, so the test has a location to
    // inspect.
    ASSERT_GE(program.texcoord_in[0], 0);
    const GLuint texcoord = static_cast<GLuint>(program.texcoord_in[0]);
    for (uint8_t vbo : {0, 1}) {
        SCOPED_TRACE(vbo ? "buffer objects" : "client arrays");
        RenderCaps caps = GetRenderCaps();
        caps.vbo = vbo;
        // The attribute is enabled first, so a disabled result proves the apply switched it off.
        glEnableVertexAttribArray(texcoord); // as an earlier draw may leave it
        // Empty sources give no array for any stage, on either path.
        ASSERT_EQ(ApplyMaterialShader(Get(handle), *project, 0, 0, 0, caps, TexCoordSources{}),
                  &program);
        GLint enabled = -1;
        glGetVertexAttribiv(texcoord, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        EXPECT_EQ(enabled, GL_FALSE);
    }
    glDisableVertexAttribArray(texcoord);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The whole chain on one quad: the generated text, the applied state and the per-instance
// matrices put the material's colour on the screen.
TEST_F(ShaderPrograms, AGeneratedProgramDrawsTheMaterialColour) {
    // Starts from a cleared window, so only this quad's pixels can differ from black.
    ResetWindow();
    const uint32_t handle = AddMaterial([](Material& m) {
        m.values[kMaterialRed] = MakeStaticValue(1.0f);
        m.values[kMaterialGreen] = MakeStaticValue(0.5f);
        m.values[kMaterialBlue] = MakeStaticValue(0.0f);
        m.blend_function = 2;
        m.depth_test = 0;
    });
    ASSERT_TRUE(Prepare(handle));
    MatrixSet& matrices = GetMatrixSet();
    // With identity projection and view, the model's translation alone moves the quad in clip
    // space.
    matrices.projection = matrices.identity;
    matrices.view = matrices.identity;
    matrices.model = matrices.identity;
    Translate(MatrixSlot::kModel, 0.5f, 0.0f, 0.0f);

    const ShaderProgram* program =
        ApplyMaterialShader(Get(handle), *project, 0, 0, 0, GetRenderCaps(), {});
    ASSERT_NE(program, nullptr);
    // Per-instance matrices are uploaded after the apply, which selected the program they go into.
    SetInstanceUniforms(*program);
    const float quad[] = {-0.25f, -0.5f, 0, 0.25f, -0.5f, 0, 0.25f, 0.5f, 0, -0.25f, 0.5f, 0};
    const GLushort indices[] = {0, 1, 2, 0, 2, 3};
    // With no buffers bound, the attribute pointer and the indices are read from client memory.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glEnableVertexAttribArray(static_cast<GLuint>(program->position));
    glVertexAttribPointer(static_cast<GLuint>(program->position), 3, GL_FLOAT, GL_FALSE, 0, quad);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, indices);
    glDisableVertexAttribArray(static_cast<GLuint>(program->position));
    glUseProgram(0);

    // Moved by 0.5, the quad spans x from 0.25 to 0.75 in clip space, 5/8 to 7/8 of the
    // picture; left of it the clear colour stays.
    const Viewport& v = WindowViewport();
    // Three quarters of the width is clip x 0.5, the middle of the quad. Half the width is clip x
    // 0, left of the quad's edge at 0.25.
    const int y = v.y + v.height / 2;
    const Rgb inside = WindowPixel(v.x + v.width * 3 / 4, y);
    EXPECT_EQ(inside.r, 255);
    // Green 0.5 gives 127.5, which may round to 127 or 128, hence the tolerance of 1.
    EXPECT_NEAR(inside.g, 128, 1);
    EXPECT_EQ(inside.b, 0);
    EXPECT_EQ(WindowPixel(v.x + v.width / 2, y), (Rgb{0, 0, 0}));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
