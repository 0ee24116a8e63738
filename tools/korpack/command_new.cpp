// korpack new: a starter production folder to begin from, which builds, checks clean and
// plays: one scene with a textured model spinning, a camera gliding in, a loading bar, and a
// music element ready to name a file. Every file is commented for the author to change.
#include "command.h"

#include <filesystem>
#include <fstream>

namespace korvane::korpack {
namespace {

// The raw string starts right after R"(, so <?xml is the very first text of demo.xml. Curve 2 is
// linear with slope -0.0025 from 6: after 1000 hundredths it gives 6 - 2.5 = 3.5, matching the
// glide. Curve 1 turns 0.33 * 1000 = 330 degrees over the ten-second layer. Texture 1 writes into
// texture 2, which reference 1 names, so material 1's texture1 value="1" shows the plasma. The
// object's mesh file 1 must match the cube.mesh that build makes from cube.obj, and the music
// element has no file yet.
const char kStarterDemo[] = R"(<?xml version="1.0"?>
<!-- A starter production, made by korpack new. Sections are read by their position, in
     this order; items refer to items of earlier sections by their number in their section,
     counted from 1 (0: none). Times are in hundredths of a second. docs/format.md tells
     every element and attribute. -->
<production>
  <texture_operators>
    <!-- layer 0 (generator layers count from 0): a sinus plasma, red 1, green 0.55,
         blue 0.9, three waves across and two down -->
    <operator type="1"><p>1</p><p>0.55</p><p>0.9</p><p>3</p><p>2</p></operator>
  </texture_operators>
  <textures>
    <!-- 1: the plasma layer added to nothing (1. scale 0, 2. scale 1), handed to texture 2 -->
    <texture name="plasma" type="101" texture_format="0" texture_filter="0" layer_id="0"><input1>0</input1><output>2</output><p>0</p><p>1</p></texture>
    <!-- 2: the graph's output (operation 255), the image materials can show; mipmapped -->
    <texture name="plasma out" type="255" texture_format="0" texture_filter="2"><input1>1</input1></texture>
  </textures>
  <mesh_files>
    <!-- 1: cube.mesh, made from cube.obj when the folder is built -->
    <mesh filename="cube.mesh"/>
  </mesh_files>
  <curves>
    <!-- 1: the spin, a third of a degree per hundredth of a second -->
    <curve type="0" loop_type="0" loop_begin="0" loop_end="0">
      <segment type="1" length="1000"><p>0.33</p><p>0</p></segment>
    </curve>
    <!-- 2: the camera glides in, from 6 to 3.5 units away over ten seconds -->
    <curve type="0" loop_type="0" loop_begin="0" loop_end="0">
      <segment type="1" length="1000"><p>-0.0025</p><p>6</p></segment>
    </curve>
  </curves>
  <lights>
    <!-- 1: a warm key light above, to the right and in front -->
    <light>
      <ambient><v type="static" value="0.15"/><v type="static" value="0.13"/><v type="static" value="0.12"/></ambient>
      <diffuse><v type="static" value="1"/><v type="static" value="0.95"/><v type="static" value="0.9"/></diffuse>
      <position><v type="static" value="3"/><v type="static" value="6"/><v type="static" value="6"/></position>
    </light>
    <!-- 2: the background: a layer clears to the diffuse colour of the light it names -->
    <light>
      <ambient><v type="static" value="0"/><v type="static" value="0"/><v type="static" value="0"/></ambient>
      <diffuse><v type="static" value="0.08"/><v type="static" value="0.1"/><v type="static" value="0.16"/></diffuse>
      <position><v type="static" value="0"/><v type="static" value="0"/><v type="static" value="0"/></position>
    </light>
  </lights>
  <effect_textures/>
  <image_files>
    <!-- images of the folder, one element each: image, with filename="wall.png"
         texture_format="0" texture_filter="2" -->
  </image_files>
  <cube_maps/>
  <fonts/>
  <texture_references>
    <!-- 1: texture 2 of the graph (type 0: a procedural texture) -->
    <ref type="0" id="2"/>
  </texture_references>
  <materials>
    <!-- 1: the plasma, lit by light 1 -->
    <material>
      <backface_culling value="1"/><depth_test value="1"/><normalization value="1"/>
      <wireframe value="0"/><blend_function value="0"/><fogtype value="0"/>
      <red type="static" value="1"/><green type="static" value="1"/><blue type="static" value="1"/><alpha type="static" value="1"/>
      <linewidth type="static" value="1"/><fogstart type="static" value="0"/><fogend type="static" value="0"/>
      <light1 value="1"/><light2 value="0"/><fogcolor value="0"/>
      <texture1 value="1" wrapmode="0" cgenmode="0" rotation="0" function="0"/>
      <texture2 value="0" wrapmode="0" cgenmode="0" rotation="0" function="0"/>
      <texture3 value="0" wrapmode="0" cgenmode="0" rotation="0" function="0"/>
      <enable_glsl value="0"/><glsl_uniforms/><vertex_shader/><fragment_shader/>
    </material>
  </materials>
  <dynamic_meshes/>
  <scenes>
    <!-- 1: the cube -->
    <scene>
      <!-- mesh file 1 with material 1; its nine values: position x, y, z, rotation about
           x, y, z in degrees, scale x, y, z. It tilts by 25 degrees and spins on curve 1. -->
      <object type="0" object="1" material="1" font="0" text="">
        <v type="static" value="0"/><v type="static" value="0"/><v type="static" value="0"/><v type="static" value="25"/><v type="dynamic" value="1"/><v type="static" value="0"/><v type="static" value="1.5"/><v type="static" value="1.5"/><v type="static" value="1.5"/>
        <visibility value="0"/><time_offset value="0"/><billboard value="0"/>
      </object>
    </scene>
  </scenes>
  <tracks>
    <track>
      <!-- ten seconds of scene 1, cleared to the colour of light 2 -->
      <layer id="1" space_before="0" length="1000" offset="0" type="0" rtex="0" clearcolor="2" clearcolorbuffer="1" clearzbuffer="1">
        <!-- the camera: position x, y, z (z on curve 2), rotation about x, y, z, field of
             view, far plane, aspect ratio -->
        <v type="static" value="0"/><v type="static" value="0"/><v type="dynamic" value="2"/>
        <v type="static" value="0"/><v type="static" value="0"/><v type="static" value="0"/>
        <v type="static" value="50"/><v type="static" value="100"/><v type="static" value="1.7777778"/>
      </layer>
    </track>
  </tracks>
  <!-- The music: name an Ogg Vorbis file beside the package, file="music.ogg"; offset is
       the production time in milliseconds at which it starts. -->
  <music offset="0"/>
</production>
)";

// The bar's left end stays fixed: curve 1 gives a centre of 0.1 + 0.004t and curve 2 a width of
// 0.008t, so the left end is centre - width / 2 = 0.1. At 50 % that is a centre of 0.3 and a width
// of 0.4, spanning 0.1 to 0.5, and at 100 % it spans 0.1 to 0.9. The groove, centred at 0.5 and
// 0.81 wide, spans 0.095 to 0.905, a little past the full bar, and its 0.045 height frames the
// 0.03-high fill. The layer lasts 101 so that t = 100 is still drawn.
const char kStarterLoading[] = R"(<?xml version="1.0"?>
<!-- The loading screen, played while demo.xml is built. Its clock is the load percentage:
     one percent is one hundredth of a second of its own time. -->
<production>
  <texture_operators/>
  <textures/>
  <mesh_files>
    <!-- 1: the unit square -->
    <mesh filename="quad.mesh"/>
  </mesh_files>
  <curves>
    <!-- 1: the centre of the filled bar: its left end stays at 0.1 of the width -->
    <curve type="0" loop_type="0" loop_begin="0" loop_end="0">
      <segment type="1" length="100"><p>0.004</p><p>0.1</p></segment>
    </curve>
    <!-- 2: the width of the filled bar, 0.8 of the screen at 100 % -->
    <curve type="0" loop_type="0" loop_begin="0" loop_end="0">
      <segment type="1" length="100"><p>0.008</p><p>0</p></segment>
    </curve>
  </curves>
  <lights>
    <!-- 1: the background colour -->
    <light>
      <ambient><v type="static" value="0"/><v type="static" value="0"/><v type="static" value="0"/></ambient>
      <diffuse><v type="static" value="0.02"/><v type="static" value="0.03"/><v type="static" value="0.06"/></diffuse>
      <position><v type="static" value="0"/><v type="static" value="0"/><v type="static" value="0"/></position>
    </light>
  </lights>
  <effect_textures/>
  <image_files/>
  <cube_maps/>
  <fonts/>
  <texture_references/>
  <materials>
    <!-- 1: the bar's groove, a dim slate -->
    <material>
      <backface_culling value="0"/><depth_test value="0"/><normalization value="0"/>
      <wireframe value="0"/><blend_function value="0"/><fogtype value="0"/>
      <red type="static" value="0.16"/><green type="static" value="0.18"/><blue type="static" value="0.26"/><alpha type="static" value="1"/>
      <linewidth type="static" value="1"/><fogstart type="static" value="0"/><fogend type="static" value="0"/>
      <light1 value="0"/><light2 value="0"/><fogcolor value="0"/>
      <texture1 value="0" wrapmode="0" cgenmode="0" rotation="0" function="0"/>
      <texture2 value="0" wrapmode="0" cgenmode="0" rotation="0" function="0"/>
      <texture3 value="0" wrapmode="0" cgenmode="0" rotation="0" function="0"/>
      <enable_glsl value="0"/><glsl_uniforms/><vertex_shader/><fragment_shader/>
    </material>
    <!-- 2: the filled part, warm amber -->
    <material>
      <backface_culling value="0"/><depth_test value="0"/><normalization value="0"/>
      <wireframe value="0"/><blend_function value="0"/><fogtype value="0"/>
      <red type="static" value="1"/><green type="static" value="0.72"/><blue type="static" value="0.25"/><alpha type="static" value="1"/>
      <linewidth type="static" value="1"/><fogstart type="static" value="0"/><fogend type="static" value="0"/>
      <light1 value="0"/><light2 value="0"/><fogcolor value="0"/>
      <texture1 value="0" wrapmode="0" cgenmode="0" rotation="0" function="0"/>
      <texture2 value="0" wrapmode="0" cgenmode="0" rotation="0" function="0"/>
      <texture3 value="0" wrapmode="0" cgenmode="0" rotation="0" function="0"/>
      <enable_glsl value="0"/><glsl_uniforms/><vertex_shader/><fragment_shader/>
    </material>
  </materials>
  <dynamic_meshes/>
  <scenes>
    <!-- 1: the bar, seen by the orthographic camera: x from 0 at the left to 1 at the right,
         y from 0 at the top to 1 at the bottom -->
    <scene>
      <!-- the groove, the whole length of the bar -->
      <object type="0" object="1" material="1" font="0" text="">
        <v type="static" value="0.5"/><v type="static" value="0.8"/><v type="static" value="0"/><v type="static" value="0"/><v type="static" value="0"/><v type="static" value="0"/><v type="static" value="0.81"/><v type="static" value="0.045"/><v type="static" value="1"/>
        <visibility value="0"/><time_offset value="0"/><billboard value="0"/>
      </object>
      <!-- the filled part, growing from the left with the load percentage -->
      <object type="0" object="1" material="2" font="0" text="">
        <v type="dynamic" value="1"/><v type="static" value="0.8"/><v type="static" value="0"/><v type="static" value="0"/><v type="static" value="0"/><v type="static" value="0"/><v type="dynamic" value="2"/><v type="static" value="0.03"/><v type="static" value="1"/>
        <visibility value="0"/><time_offset value="0"/><billboard value="0"/>
      </object>
    </scene>
  </scenes>
  <tracks>
    <track>
      <!-- 0 to 100 %, one more so that 100 % still shows -->
      <layer id="1" space_before="0" length="101" offset="0" type="0" rtex="0" clearcolor="1" clearcolorbuffer="1" clearzbuffer="1">
        <v type="static" value="0"/><v type="static" value="0"/><v type="static" value="0"/>
        <v type="static" value="0"/><v type="static" value="0"/><v type="static" value="0"/>
        <v type="ortographic"/><v type="static" value="1"/><v type="static" value="1"/>
      </layer>
    </track>
  </tracks>
</production>
)";

// OBJ indices count from 1: each face lists vertex/texture/normal as three indices, and every face
// uses texture corners 1 to 4 in order, so each side maps the whole image. Every face uses one
// normal for all its corners, which keeps the edges flat-shaded.
const char kStarterCube[] =
    R"(# A unit cube about the origin with flat faces; each face shows the whole texture.
v -0.5 -0.5 -0.5
v -0.5 -0.5 0.5
v -0.5 0.5 -0.5
v -0.5 0.5 0.5
v 0.5 -0.5 -0.5
v 0.5 -0.5 0.5
v 0.5 0.5 -0.5
v 0.5 0.5 0.5
vt 0 0
vt 1 0
vt 1 1
vt 0 1
vn 1 0 0
vn -1 0 0
vn 0 1 0
vn 0 -1 0
vn 0 0 1
vn 0 0 -1
f 7/1/1 8/2/1 6/3/1 5/4/1
f 4/1/2 3/2/2 1/3/2 2/4/2
f 4/1/3 8/2/3 7/3/3 3/4/3
f 6/1/4 2/2/4 1/3/4 5/4/4
f 6/1/5 8/2/5 4/3/5 2/4/5
f 7/1/6 5/2/6 1/3/6 3/4/6
)";

// The corners run counter-clockwise seen from +z, the side the normal faces. As a unit square, its
// x and y scale directly become the bar sizes in loading.xml.
const char kStarterQuad[] = R"(# A unit square in the xy plane, facing +z.
v -0.5 -0.5 0
v 0.5 -0.5 0
v 0.5 0.5 0
v -0.5 0.5 0
vt 0 0
vt 1 0
vt 1 1
vt 0 1
vn 0 0 1
f 1/1/1 2/2/1 3/3/1 4/4/1
)";

// Pairs each file name in the new folder with the literal text written to it.
struct StarterFile {
    const char* name;
    const char* text;
};
// These names must be the ones the documents refer to: demo.xml names cube.mesh, made from
// cube.obj, and loading.xml names quad.mesh.
constexpr StarterFile kStarterFiles[] = {
    {"demo.xml", kStarterDemo},
    {"loading.xml", kStarterLoading},
    {"cube.obj", kStarterCube},
    {"quad.obj", kStarterQuad},
};

// The only argument is the folder, and the files are written in the order of kStarterFiles.
int RunNew(const Arguments& arguments) {
    namespace fs = std::filesystem;
    const std::string& directory = arguments[0];
    std::error_code error;
    // Nothing an author wrote is ever overwritten: the folder must be new or empty.
    if (fs::exists(directory, error)) {
        // A plain file at the path is refused before the emptiness test, which only a folder can
        // answer.
        if (!fs::is_directory(directory, error))
            return Fail(directory, "exists and is not a folder");
        // An existing empty folder is accepted and filled, just like a new one.
        if (!fs::is_empty(directory, error))
            return Fail(directory, "the folder is not empty; korpack new starts a new one");
    }
    // create_directories reports no error for a folder that already exists, so only a real failure
    // is caught here.
    fs::create_directories(directory, error);
    if (error)
        return Fail(directory, "cannot make the folder: " + error.message());
    for (const StarterFile& file : kStarterFiles) {
        const std::string path = (fs::path(directory) / file.name).string();
        // Binary mode writes the "\n" line ends unchanged on every platform.
        std::ofstream out(path, std::ios::binary);
        out << file.text;
        // Closing flushes the stream before its state is tested, so one test catches a failed
        // open, a failed write or a failed flush.
        out.close();
        if (!out)
            return Fail(path, "cannot be written");
    }
    // The folder name appears twice: once as the subject and once inside the build command to
    // copy.
    std::printf("%s: a new production; build it with 'korpack build %s OUT.dpk'\n",
                directory.c_str(), directory.c_str());
    return kSuccess;
}

} // namespace

// Exactly one argument, DIR, is taken.
extern const CommandSpec kNewCommand = {
    "new",
    "DIR",
    "make a starter production folder DIR",
    "Writes a small production to start from into DIR, which must be new or empty:\n"
    "demo.xml (one scene with a textured cube spinning under a light, a camera gliding in,\n"
    "ten seconds long, and a music element ready to name an Ogg Vorbis file), loading.xml\n"
    "(a loading bar) and the models cube.obj and quad.obj. It builds with\n"
    "'korpack build DIR OUT.dpk', checks without a warning and plays as it is; every item is\n"
    "commented. docs/format.md describes the format.\n",
    1,
    1,
    RunNew,
};

} // namespace korvane::korpack
