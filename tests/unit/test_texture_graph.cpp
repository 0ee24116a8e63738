// The texture graph without a GL context: reading both sections by position, the document
// checks of the textures section, the order of evaluation (marking, sweeps and the
// depth-first walk into consumers), the images each operation receives inside the graph,
// and the release of the images once a document has loaded.
#include "texture/texture_graph.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/xml.h"
#include "load/loader.h"
#include "load/validation.h"
#include "model/checker.h"
#include "model/project.h"
#include "support/production.h"
#include "texture/filters.h"

namespace korvane {
namespace {

using Pool = ResourcePool<ProceduralTexture>;

// One texture element: the children in document order as the loader reads them.
struct Tex {
    // The operation code, written as the "type" attribute; the default, 201, is an operation that
    // writes no layer_id attribute, and 255 is the output operation.
    int type = 201;
    // Written as the first child; 0 means no input, which the checks accept.
    uint32_t input1 = 0;
    // Written as an <input> child only when set, so a texture without it has no second child of
    // that name.
    std::optional<uint32_t> input2 = {};
    std::vector<uint32_t> outputs = {};
    // Written as <p> children after every output, so the positional reader sees the first
    // non-output child as the start of the parameters.
    std::vector<float> parameters = {};
    // Written as layer_id only for operations below 201, the only ones that read it.
    int layer = 0;
    std::string name = "t";
    int filter = 1;
};

// Children go out in the order the reader expects them (input 1, input 2, outputs, parameters);
// texture_format is always 0.
std::string Xml(const Tex& t) {
    std::string xml = "<texture name=\"" + t.name + "\" type=\"" + std::to_string(t.type) +
                      "\" texture_format=\"0\" texture_filter=\"" + std::to_string(t.filter) + "\"";
    // Operations of 201 and up get no layer_id, matching the reader, which ignores it there.
    if (t.type < 201)
        xml += " layer_id=\"" + std::to_string(t.layer) + "\"";
    xml += "><in>" + std::to_string(t.input1) + "</in>";
    if (t.input2)
        xml += "<input>" + std::to_string(*t.input2) + "</input>";
    for (uint32_t output : t.outputs)
        xml += "<output>" + std::to_string(output) + "</output>";
    for (float parameter : t.parameters)
        xml += "<p>" + std::to_string(parameter) + "</p>";
    return xml + "</texture>";
}

// Concatenates the elements so that their document order becomes their handle order in PoolOf.
std::string Xml(const std::vector<Tex>& textures) {
    std::string xml;
    for (const Tex& t : textures)
        xml += Xml(t);
    return xml;
}

// A section element parsed from the text of its children.
std::unique_ptr<XmlNode> Section(const std::string& children) {
    // The parsed root holds the section element as its first child, which SectionOf takes.
    return ParseXml(("<section>" + children + "</section>").c_str());
}
const XmlNode& SectionOf(const std::unique_ptr<XmlNode>& root) {
    return *root->first_child;
}

// Reads each element into a fresh pool slot in document order; the tests number textures from 1 in
// that order, so the first element is handle 1.
std::unique_ptr<Pool> PoolOf(const std::vector<Tex>& textures) {
    auto root = Section(Xml(textures));
    auto pool = CreatePool<Pool>();
    for (const XmlNode* element = SectionOf(root).first_child.get(); element != nullptr;
         element = element->next_sibling.get())
        ReadProceduralTexture(*element, *PoolGet(*pool, PoolAdd(*pool)));
    return pool;
}

// Records one entry for each computation the walk makes, so a texture computed twice appears
// twice; a smaller limit stops the walk early, and walk.complete then reads false.
std::vector<uint32_t> Order(Pool& pool, TextureGraphWalk* walk = nullptr,
                            uint32_t limit = kMaxTextureEvaluations) {
    std::vector<uint32_t> order;
    TextureGraphWalk result = WalkTextureGraph(
        pool, [&](uint32_t handle, ProceduralTexture&) { order.push_back(handle); }, limit);
    if (walk != nullptr)
        *walk = result;
    return order;
}

// Reads the state the walk or MarkWaiting left on a texture.
TextureState StateOf(Pool& pool, uint32_t handle) {
    return PoolGet(pool, handle)->state;
}

TEST(ProceduralTextureElement, ChildrenAreReadByPosition) {
    auto root = Section(
        // Input 1 is the first child whatever its name; then input 2, the outputs, and from
        // the first child that is not an output on, every child is a parameter.
        "<t name=\"plasma edge\" type=\"207\" texture_format=\"5\" texture_filter=\"2\" "
        "layer_id=\"4\"><output>3</output><input>4</input><output>5</output><output>6</output>"
        "<p>1.5</p><output>7</output><p>-2</p></t>"
        // An output reads input 1 and nothing after it; no layer index.
        "<t name=\"out\" type=\"255\" texture_format=\"1\" texture_filter=\"0\" layer_id=\"3\">"
        "<a>2</a><input>4</input><output>5</output></t>"
        // A layer combiner reads its layer index; a second child not named "input" is looked
        // at as an output.
        "<t name=\"a name much longer than thirty-one characters\" type=\"101\" "
        "texture_format=\"0\" texture_filter=\"1\" layer_id=\"3\"><a>0</a><output>2</output>"
        "<p>0.25</p></t>");
    // Siblings are read one at a time, in the order the section lists them.
    const XmlNode* element = SectionOf(root).first_child.get();
    ProceduralTexture add2;
    ReadProceduralTexture(*element, add2);
    EXPECT_EQ(add2.name, "plasma edge");
    EXPECT_EQ(add2.operation, 207);
    EXPECT_EQ(add2.format, 5);
    EXPECT_EQ(add2.filter, 2);
    // layer_id="4" is in the element, but operation 207 does not read it.
    EXPECT_EQ(add2.layer_index, 0u) << "read only below operation 201";
    // The first child is named "output", yet as the first child it is input 1.
    EXPECT_EQ(add2.input1, 3u);
    EXPECT_EQ(add2.input2, 4u);
    ASSERT_EQ(add2.output_count, 2);
    EXPECT_EQ(add2.outputs[0], 5u);
    EXPECT_EQ(add2.outputs[1], 6u);
    EXPECT_EQ(add2.parameters[0], 1.5f);
    // The <output>7</output> after the first <p> is read as a parameter, 7.
    EXPECT_EQ(add2.parameters[1], 7.0f);
    EXPECT_EQ(add2.parameters[2], -2.0f);
    // A freshly read texture is ready, holds no image and has no GL texture.
    EXPECT_EQ(add2.state, TextureState::kReady);
    EXPECT_TRUE(add2.pixels.empty());
    EXPECT_EQ(add2.gl_texture, 0u);

    element = element->next_sibling.get();
    ProceduralTexture output;
    ReadProceduralTexture(*element, output);
    // The first child is named "a" and still gives input 1, 2; the <input> and <output> after it
    // are not read.
    EXPECT_EQ(output.operation, kOutputOperation);
    EXPECT_EQ(output.input1, 2u);
    EXPECT_EQ(output.input2, 0u);
    EXPECT_EQ(output.output_count, 0);
    EXPECT_EQ(output.layer_index, 0u);

    element = element->next_sibling.get();
    ProceduralTexture combiner;
    ReadProceduralTexture(*element, combiner);
    // The name is cut to its first 31 characters: "a name much longer than thirty-" is 31 long.
    EXPECT_EQ(combiner.name, "a name much longer than thirty-");
    EXPECT_EQ(combiner.layer_index, 3u);
    EXPECT_EQ(combiner.input2, 0u);
    ASSERT_EQ(combiner.output_count, 1);
    EXPECT_EQ(combiner.outputs[0], 2u);
    EXPECT_EQ(combiner.parameters[0], 0.25f);
}

// The three <p> values fill slots 0 to 2, slot 3 keeps its default 0, and type 0 is the colour
// kind.
TEST(GeneratorLayerElement, ParametersFillFromSlotZeroAndTheLayerIsGenerated) {
    auto root = Section("<op type=\"0\"><p>0.5</p><p>0.25</p><p>1</p></op>");
    GeneratorLayer layer;
    LoadGeneratorLayer(*SectionOf(root).first_child, layer);
    EXPECT_EQ(layer.kind, GeneratorKind::kColor);
    EXPECT_EQ(layer.parameters[2], 1.0f);
    EXPECT_EQ(layer.parameters[3], 0.0f);
    GeneratorLayer expected;
    expected.parameters[0] = 0.5f;
    expected.parameters[1] = 0.25f;
    expected.parameters[2] = 1.0f;
    // Generating a layer from the same parameters must give the very pixels the loader left, so
    // loading a layer also generates its image.
    GenerateLayer(expected, kGeneratorLayerSize);
    EXPECT_EQ(layer.pixels, expected.pixels);
}

// Texture 4 is listed by 2 and by 3; when 2 completes, 4 still waits for input 2 (texture 3), so
// it runs only after 3, and once.
TEST(TextureGraphWalk, AConsumerOfTwoProducersIsComputedOnceAfterTheLater) {
    auto pool = PoolOf({
        {201, 0, {}, {2, 3}}, // 1: source
        {201, 1, {}, {4}},    // 2
        {201, 1, {}, {4}},    // 3
        {207, 2, 3u, {5}},    // 4: reads 2 and 3, listed by both
        {255, 4},             // 5
    });
    EXPECT_EQ(Order(*pool), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
}

TEST(TextureGraphWalk, AConsumerListedTwiceIsComputedTwice) {
    // Texture 1 lists 2 twice: each listing recomputes 2, and the walk goes down into 3 before it
    // takes the second listing, giving 1, 2, 3, 2, 3.
    auto pool = PoolOf({{201, 0, {}, {2, 2}}, {201, 1, {}, {3}}, {255, 2}});
    EXPECT_EQ(Order(*pool), (std::vector<uint32_t>{1, 2, 3, 2, 3}));
}

TEST(TextureGraphWalk, AConsumerThatNamesNoInputIsComputedWhenItsProducerCompletes) {
    // Listed by texture 2 only: waiting until then, although it comes first.
    auto pool = PoolOf({{202, 0, {}, {}, {2.0f}}, {201, 0, {}, {1}}});
    EXPECT_EQ(Order(*pool), (std::vector<uint32_t>{2, 1}));
}

TEST(TextureGraphWalk, TexturesWhoseInputNeverCompletesStayWaiting) {
    // Texture 2 reads texture 3, which does not list it: 3 is computed after 1 has tried 2,
    // and nothing tries 2 again. Its consumer 4 is never computed either.
    auto pool = PoolOf({
        {201, 0, {}, {2}},
        {207, 1, 3u, {4}},
        {201},
        {255, 2},
    });
    // Texture 2 is tried when 1 completes, but input 2 (texture 3) is not done yet; 3 completes
    // later without listing 2.
    EXPECT_EQ(Order(*pool), (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(StateOf(*pool, 2), TextureState::kWaiting);
    EXPECT_EQ(StateOf(*pool, 4), TextureState::kWaiting);
    EXPECT_EQ(StateOf(*pool, 3), TextureState::kDone);
}

TEST(TextureGraphWalk, DeepChainsAndRunawayGraphsEnd) {
    // A chain as long as the pool: the walk keeps its own stack.
    std::vector<Tex> chain(ResourcePool<ProceduralTexture>::kCapacity);
    // Tex i becomes handle i + 1: it reads the texture before it (0, none, for the first) and
    // lists the one after it.
    for (uint32_t i = 0; i + 1 < chain.size(); ++i) {
        chain[i].input1 = i;
        chain[i].outputs = {i + 2};
    }
    // The last texture reads the one before it and lists nothing, ending the chain.
    chain.back().input1 = static_cast<uint32_t>(chain.size() - 1);
    auto long_pool = PoolOf(chain);
    TextureGraphWalk walk;
    std::vector<uint32_t> order = Order(*long_pool, &walk);
    EXPECT_TRUE(walk.complete);
    ASSERT_EQ(order.size(), chain.size());
    // The last computation is the last handle, chain.size(), at the end of the chain.
    EXPECT_EQ(order.back(), chain.size());

    // Each texture listing the next one twice doubles the work at every step: 2^24 - 1
    // computations, stopped at the limit.
    std::vector<Tex> doubling(24);
    // Texture i + 1 lists i + 2 twice; the 24th keeps the defaults and lists nothing.
    for (uint32_t i = 0; i + 1 < doubling.size(); ++i)
        doubling[i] = {201, i, {}, {i + 2, i + 2}};
    auto doubling_pool = PoolOf(doubling);
    // With a limit of 1000 the walk makes exactly 1000 computations and reports that it did not
    // finish.
    EXPECT_EQ(Order(*doubling_pool, &walk, 1000).size(), 1000u);
    EXPECT_FALSE(walk.complete);

    // Output links in a cycle (which the document checks refuse) cannot hang the walk.
    auto cycle = PoolOf({{201, 3, {}, {2}}, {201, 1, {}, {1}}, {201, 0, {}, {1}}});
    // Marking texture 1 also marks 2, the texture it lists, although the links lead back to 1.
    MarkWaiting(*cycle, 1);
    EXPECT_EQ(StateOf(*cycle, 1), TextureState::kWaiting);
    EXPECT_EQ(StateOf(*cycle, 2), TextureState::kWaiting);
    // The cycle keeps producing work until the limit of 50 stops it.
    EXPECT_EQ(Order(*cycle, &walk, 50).size(), 50u);
    EXPECT_FALSE(walk.complete);
}

// ---- Images inside the graph ----

// A Noise layer and a Sinus plasma layer: two images with detail everywhere.
GeneratorLayerList TwoLayers() {
    // layers[0] is the Noise image (type 5) and layers[1] the Sinus plasma image (type 1).
    GeneratorLayerList layers;
    auto root = Section("<op type=\"5\"><p>0.9</p><p>0.6</p><p>0.3</p><p>7</p></op>"
                        "<op type=\"1\"><p>0.2</p><p>0.8</p><p>1</p><p>3</p><p>2</p></op>");
    for (const XmlNode* element = SectionOf(root).first_child.get(); element != nullptr;
         element = element->next_sibling.get())
        LoadGeneratorLayer(*element, layers.layers.emplace_back());
    return layers;
}

// What the evaluation hands up for one output: its name and a copy of its image.
struct Upload {
    std::string name;
    std::vector<uint8_t> pixels;
};

std::vector<Upload> Evaluate(Pool& pool, const GeneratorLayerList& layers,
                             TextureGraphWalk* walk = nullptr) {
    std::vector<Upload> uploads;
    // The pixels are copied while the callback runs, so each upload keeps the image the output had
    // at that moment.
    TextureGraphWalk result = EvaluateTextureGraph(pool, layers, [&](const ProceduralTexture& t) {
        uploads.push_back({t.name, t.pixels});
    });
    if (walk != nullptr)
        *walk = result;
    return uploads;
}

TEST(TextureGraphImages, AnAddWithScalesZeroAndOneHandsItsLayerUnchangedToTheOutput) {
    const GeneratorLayerList layers = TwoLayers();
    // Texture 1 is operation 101 on layer 1 with parameters 0 and 1, and reads no input; its
    // output must show layer 1 exactly.
    auto pool = PoolOf({{101, 0, {}, {2}, {0.0f, 1.0f}, 1}, {255, 1}});
    std::vector<Upload> uploads = Evaluate(*pool, layers);
    ASSERT_EQ(uploads.size(), 1u);
    // This copy of a layer is how the later tests bring a generator image into the graph.
    EXPECT_TRUE(uploads[0].pixels == layers.layers[1].pixels);
}

TEST(TextureGraphImages, EveryOperationReadsItsInputsLayerAndParameters) {
    const GeneratorLayerList layers = TwoLayers();
    const std::vector<uint8_t>& noise = layers.layers[0].pixels;
    const std::vector<uint8_t>& plasma = layers.layers[1].pixels;
    // The image a missing second input stands for, as MissingInputsReadAsBlack shows.
    const std::vector<uint8_t> zero(kTextureGraphImageBytes, 0);
    const struct {
        int code;
        std::vector<float> parameters;
    } cases[] = {
        {101, {0.5f, 0.75f}},
        {102, {1.5f}},
        {103, {0.9f, 0.6f}},
        {104, {1.2f, 0.8f}},
        {201, {}},
        {202, {0.7f}},
        {203, {13.0f, 40.0f}},
        {204, {3.0f, 5.0f, 0.05f, 0.02f}},
        {205, {}},
        {206, {2.0f}},
        {207, {0.4f, 0.7f}},
        {208, {1.1f}},
        {209, {0.9f, 1.3f}},
        {210, {1.5f, 0.5f}},
        {77, {}}, // no operation: the working image stays zero
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Operations 207 to 210 read input 2 as well as input 1.
        const bool two_inputs = c.code >= 207 && c.code <= 210;
        // 1 and 2 copy the layers (noise as input 1, plasma as input 2); 3 is the texture
        // under test, reading layer 1 (plasma) where it reads a layer; 4 shows it.
        Tex under_test{c.code,       1, two_inputs ? std::optional<uint32_t>(2) : std::nullopt, {4},
                       c.parameters, 1};
        // Texture 1 copies layer 0 (noise) into 3; texture 2 copies layer 1 (plasma) and lists 3
        // only when 3 reads a second input, and otherwise feeds nothing.
        auto pool = PoolOf({{101, 0, {}, {3}, {0.0f, 1.0f}, 0},
                            {101,
                             0,
                             {},
                             two_inputs ? std::vector<uint32_t>{3} : std::vector<uint32_t>{},
                             {0.0f, 1.0f},
                             1},
                            under_test,
                            {255, 3}});
        std::vector<Upload> uploads = Evaluate(*pool, layers);
        ASSERT_EQ(uploads.size(), 1u);
        // The expected image starts at zero, so code 77, which no operation handles, must leave
        // the output all zero.
        std::vector<uint8_t> expected(kTextureGraphImageBytes, 0);
        // Parameters not listed are zero, the same as the graph passes, or the images would
        // differ.
        float parameters[kTextureParameters] = {};
        for (size_t i = 0; i < c.parameters.size(); ++i)
            parameters[i] = c.parameters[i];
        // The arguments run: result, input 1 (noise), input 2 (plasma, or zero for one-input
        // operations), layer (plasma), parameters, size.
        ApplyTextureOperation(c.code, expected.data(), noise.data(),
                              two_inputs ? plasma.data() : zero.data(), plasma.data(), parameters,
                              kTextureGraphSize);
        EXPECT_TRUE(uploads[0].pixels == expected);
    }
}

TEST(TextureGraphImages, MissingInputsReadAsBlack) {
    // "Invert" of nothing is white; an output of nothing is black.
    auto pool = PoolOf(
        {{201, 0, {}, {2}}, {255, 1, {}, {}, {}, 0, "white"}, {255, 0, {}, {}, {}, 0, "black"}});
    // No generator layers are given at all.
    std::vector<Upload> uploads = Evaluate(*pool, {});
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0].name, "white");
    EXPECT_EQ(uploads[0].pixels, std::vector<uint8_t>(kTextureGraphImageBytes, 255));
    EXPECT_EQ(uploads[1].name, "black");
    EXPECT_EQ(uploads[1].pixels, std::vector<uint8_t>(kTextureGraphImageBytes, 0));
}

TEST(TextureGraphImages, OutputsOfOneProducerAreUploadedInOutputListOrder) {
    const GeneratorLayerList layers = TwoLayers();
    // Texture 1 lists 3 ("first") before 2 ("second"); the uploads follow that list, not the
    // handle order.
    auto pool = PoolOf({{101, 0, {}, {3, 2}, {0.0f, 1.0f}, 0},
                        {255, 1, {}, {}, {}, 0, "second"},
                        {255, 1, {}, {}, {}, 0, "first"}});
    std::vector<Upload> uploads = Evaluate(*pool, layers);
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0].name, "first");
    EXPECT_EQ(uploads[1].name, "second");
    // Both outputs show texture 1's copy of layer 0.
    EXPECT_TRUE(uploads[0].pixels == layers.layers[0].pixels);
    EXPECT_TRUE(uploads[1].pixels == layers.layers[0].pixels);
}

TEST(TextureGraphImages, AnOutputNothingMakesReadyReceivesBlackAfterTheWalk) {
    // As in TexturesWhoseInputNeverCompletesStayWaiting: output 4 is never computed. Output
    // 5, listed twice by texture 1, is computed twice with the same image.
    const GeneratorLayerList layers = TwoLayers();
    // Texture 1 copies plasma and lists 2 and then 5 twice; 2 waits on 3 and never feeds output 4
    // ("never"), while 5 reads 1.
    auto pool = PoolOf({
        {101, 0, {}, {2, 5, 5}, {0.0f, 1.0f}, 1},
        {207, 1, 3u, {4}},
        {201},
        {255, 2, {}, {}, {}, 0, "never"},
        {255, 1, {}, {}, {}, 0, "twice"},
    });
    std::vector<Upload> uploads = Evaluate(*pool, layers);
    ASSERT_EQ(uploads.size(), 3u);
    EXPECT_EQ(uploads[0].name, "twice");
    EXPECT_EQ(uploads[1].name, "twice");
    EXPECT_TRUE(uploads[0].pixels == uploads[1].pixels);
    EXPECT_TRUE(uploads[0].pixels == layers.layers[1].pixels);
    // The output the walk never reached is uploaded last, with an all-black image.
    EXPECT_EQ(uploads[2].name, "never");
    EXPECT_EQ(uploads[2].pixels, std::vector<uint8_t>(kTextureGraphImageBytes, 0));
}

// ---- Document checks ----

using Problems = std::vector<std::pair<uint32_t, std::string>>;

// Runs the texture checks on a bare section and splits each reported line into the texture it
// names and the rest; the section is checked against a default of 2 generator layers.
Problems Check(const std::string& textures, uint32_t layers = 2) {
    auto root = Section(textures);
    std::vector<std::string> lines;
    ValidateTextureGraph(SectionOf(root), layers, Checker(lines));
    // "texture N: PROBLEM" belongs to texture N; a line without a texture to the graph (0).
    Problems problems;
    for (const std::string& line : lines) {
        uint32_t texture = 0;
        int consumed = 0;
        // %n is stored only when the whole "texture N: " prefix has matched, so consumed stays 0
        // for a line that starts otherwise, and that line goes to the graph under 0.
        if (std::sscanf(line.c_str(), "texture %u: %n", &texture, &consumed) == 1 && consumed > 0)
            problems.emplace_back(texture, line.substr(static_cast<size_t>(consumed)));
        else
            problems.emplace_back(0, line);
    }
    return problems;
}

TEST(TextureGraphChecks, EachKindOfProblemGivesItsLine) {
    // 256 outputs to texture 2, one more than allowed; a second texture is appended so that handle
    // 2 exists and only the count is reported.
    std::string too_many_outputs = "<t name=\"t\" type=\"201\" texture_format=\"0\" "
                                   "texture_filter=\"0\"><i>0</i>";
    for (int i = 0; i < 256; ++i)
        too_many_outputs += "<output>2</output>";
    too_many_outputs += "</t>";
    // Sixteen doubling steps need 2^16 - 1 = 65535 computations, past the 16384 the check allows.
    std::vector<Tex> doubling(16);
    for (uint32_t i = 0; i + 1 < doubling.size(); ++i)
        doubling[i] = {201, i, {}, {i + 2, i + 2}};

    const struct {
        const char* what;
        std::string textures;
        Problems problems;
    } cases[] = {
        {"a consistent graph", Xml({{101, 0, {}, {2}, {0, 1}, 1}, {255, 1}}), {}},
        {"attributes",
         "<t><i>0</i></t><t name=\"x\" type=\"102\" texture_format=\"0\" texture_filter=\"1\">"
         "<i>0</i></t>",
         {{1, "the attribute \"name\" is missing"},
          {1, "the attribute \"type\" is missing"},
          {1, "the attribute \"texture_format\" is missing"},
          {1, "the attribute \"texture_filter\" is missing"},
          {2, "the attribute \"layer_id\" is missing"}}},
        {"no children",
         "<t name=\"x\" type=\"255\" texture_format=\"0\" texture_filter=\"1\"/>",
         {{1, "the texture has no children: its first child names input 1 (0 for none)"}}},
        {"a format the table has not",
         "<t name=\"x\" type=\"255\" texture_format=\"8\" texture_filter=\"1\"><i>0</i></t>",
         {{1, "texture_format 8 is not one of the texture formats 0 to 7"}}},
        {"a layer beyond the last",
         Xml({{101, 0, {}, {}, {}, 2}, {104, 0, {}, {}, {}, -1}}),
         {{1, "layer_id 2 names no layer: the texture operators section has 2 (layer_id 0 to 1)"},
          {2, "layer_id -1 names no layer: the texture operators section has 2 (layer_id 0 to "
              "1)"}}},
        {"handles beyond the last texture",
         Xml({{201, 4, 0u, {2, 0}}, {208, 0, 9u, {}}, {255, 4000000000u}}),
         {{1, "input 1: texture 4 does not exist"},
          {1, "output 2: texture 0 does not exist"},
          {2, "input 2: texture 9 does not exist"},
          {3, "input 1: texture 4000000000 does not exist"}}},
        {"too many outputs",
         too_many_outputs + Xml(Tex{}),
         {{1, "the texture has 256 outputs, at most 255 are allowed"}}},
        {"too many parameters",
         Xml(Tex{202, 0, {}, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}),
         {{1, "the texture has 10 parameters, at most 9 are allowed"}}},
        {"a cycle",
         Xml({{201, 0, {}, {2}}, {201, 1, {}, {3}}, {201, 2, {}, {2}}}),
         {{2, "the output links form a cycle: 2 -> 3 -> 2"}}},
        {"a texture that lists itself",
         Xml({{201, 1, {}, {1}}}),
         {{1, "the output links form a cycle: 1 -> 1"}}},
        {"runaway work",
         Xml(doubling),
         {{0, "evaluating the graph takes more than 16384 texture computations: outputs listed "
              "many times over repeat the work below them"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Check(c.textures), c.problems);
    }
    // With no layers at all, the line says so instead of giving a range.
    EXPECT_EQ(Check(Xml(Tex{101}), 0),
              (Problems{{1, "layer_id 0 names no layer: the texture operators section is empty"}}));
}

TEST(TextureGraphChecks, ProblemLinesNameDocumentSectionAndItem) {
    test::DocumentSections s;
    // The first operator has a type and no parameters and passes; the second lacks its type and
    // has 25 parameters.
    s.texture_operators = "<op type=\"1\"/><op>" + test::Repeat("<p>1</p>", 25) + "</op>";
    // Texture 1 lists 2 and 2 lists 1, giving the cycle 1 -> 2 -> 1.
    s.textures = Xml({{201, 0, {}, {2}}, {201, 1, {}, {1}}});
    auto root = ParseXml(test::BuildDocument(s).c_str());
    std::vector<std::string> problems;
    EXPECT_FALSE(ValidateDocument(*root, "demo.xmlz", false, problems));
    // Inside a whole document each line gains "Error: ", the file name, the section and the item,
    // and a closing period; the texture operators come before the textures.
    EXPECT_EQ(problems,
              (std::vector<std::string>{
                  "Error: demo.xmlz: texture operators, texture operator 2: the attribute "
                  "\"type\" is missing.",
                  "Error: demo.xmlz: texture operators, texture operator 2: the texture operator "
                  "has 25 parameters, at most 24 are allowed.",
                  "Error: demo.xmlz: textures, texture 1: the output links form a cycle: 1 -> 2 "
                  "-> 1."}));

    // The layers are held in memory together: no more of them than textures.
    s.texture_operators = test::Repeat("<op type=\"0\"/>", kMaxGeneratorLayers + 1);
    // With no textures left, the item count is the only problem.
    s.textures.clear();
    root = ParseXml(test::BuildDocument(s).c_str());
    problems.clear();
    EXPECT_FALSE(ValidateDocument(*root, "demo.xmlz", false, problems));
    EXPECT_EQ(problems, std::vector<std::string>{"Error: demo.xmlz: texture operators: the section "
                                                 "has 4097 items, at most 4096 are allowed."});
}

TEST(TextureGraphLoading, TheDocumentsGraphIsEvaluatedAndItsImagesReleased) {
    test::DocumentSections s;
    s.texture_operators = "<op type=\"0\"><p>1</p><p>0</p><p>0</p></op>";
    // Texture 1 copies the one colour layer and lists 2 and 3; 2 inverts 1 and lists 3; 3 is the
    // output and reads 1.
    s.textures = Xml({{101, 0, {}, {2, 3}, {0, 1}, 0}, {201, 1, {}, {3}}, {255, 1}});
    auto project = CreateProject();
    LoadResult result = LoadProjectDocument(
        *project, nullptr, ParseXml(test::BuildDocument(s).c_str()), kDemoDocument, {});
    ASSERT_EQ(result.status, LoadStatus::kLoaded) << result.error;
    ASSERT_EQ(project->textures.count, 3);
    for (uint32_t handle = 1; handle <= 3; ++handle) {
        const ProceduralTexture& texture = *PoolGet(project->textures, handle);
        // After loading, every texture has been computed.
        EXPECT_EQ(texture.state, TextureState::kDone) << handle;
        EXPECT_TRUE(texture.pixels.empty()) << handle;
        // A capacity of 0 means the image storage was freed, not merely emptied as clear() would
        // leave it.
        EXPECT_EQ(texture.pixels.capacity(), 0u) << handle;
    }
}

} // namespace
} // namespace korvane
