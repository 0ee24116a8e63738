/*
 * Checks a parsed document against a catalogue of the elements, attributes and texts the loader
 * reads. It warns through the Checker about unread names, repeated attributes, numbers with
 * trailing text and unknown value-type words, and suggests a known name within two edits.
 * WarnAboutNames takes each section by position from OutlineDocument and descends through
 * WalkElement and WalkChildren, which pick a child's rule by name first, then by position.
 * WarnAboutNesting works on the raw text instead, keeping a stack of open tags to report unclosed
 * and stray end tags and "/>" inside comments. The Catalogue is built once and shared by every
 * call.
 */
#include "load/document_names.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "data/xml.h"
#include "load/validation.h"
#include "model/checker.h"

namespace korvane {

namespace {

// How the loader reads an attribute or a leaf text.
enum class Reading : uint8_t {
    kInteger,      // strtol, base 10
    kReal,         // strtod
    kText,         // as it is: a name, a file name, a text
    kWord,         // a value's type: "dynamic" names a curve, anything else is a number
    kMaterialWord, // a material value's type: anything but "static" names a curve
    kCameraWord,   // a camera value's type: "ortographic" too
    kNone,         // a leaf text nobody reads
};

// An attribute name and how its value is checked. name is a bare pointer, so its characters must
// outlive the rule, as uniform_names does for the uniform slots.
struct AttributeRule {
    const char* name;
    Reading reading;
};

struct ElementRule;

// A child the loader finds by its name.
struct NamedChild {
    const char* name;
    const ElementRule* rule;
};

// One kind of element: the attributes the loader reads from it, how it reads its text, the
// children it looks for by name, and the children it takes by position (the last of which
// stands for every later one). A child that is neither named nor has a position is never read.
struct ElementRule {
    const char* label; // how places name one of them: "segment", "glyph"
    std::vector<AttributeRule> attributes;
    Reading text = Reading::kNone;
    std::vector<NamedChild> named;
    // Indexed by the child's position among all its siblings, named children included. A position
    // past the end uses the last entry, so a single entry covers every child.
    std::vector<const ElementRule*> positions;

    // named and positions are filled in later by the Catalogue constructor, because rules point at
    // one another.
    explicit ElementRule(const char* label_text, std::vector<AttributeRule> attribute_rules = {},
                         Reading text_reading = Reading::kNone)
        : label(label_text), attributes(std::move(attribute_rules)), text(text_reading) {}
};

// The names each section's element is written with, in document order.
constexpr const char* kSectionElements[kDocumentSectionCount] = {
    "texture_operators", "textures",       "mesh_files", "curves", "lights",
    "effect_textures",   "image_files",    "cube_maps",  "fonts",  "texture_references",
    "materials",         "dynamic_meshes", "scenes",     "tracks", "music",
};

// A known name one or two letters away is offered; shorter names would match too much.
constexpr size_t kSuggestionDistance = 2;
constexpr size_t kShortestSuggested = 3;
// The custom shaders' uniforms of a material.
constexpr int kUniformSlotNames = 24;

// Holds every rule as a member of one object, so the pointers between rules in named and positions
// stay valid. A copy of the object would still point into the object it was copied from.
struct Catalogue {
    ElementRule value{"value", {{"type", Reading::kWord}, {"value", Reading::kReal}}};
    // Element name and value are the same as in value; only the type word allowed for it differs.
    ElementRule camera_value{"value", {{"type", Reading::kCameraWord}, {"value", Reading::kReal}}};
    // Two rules for the same "parameter" element: one checks the text as a real, the other as a
    // base-10 integer.
    ElementRule real_parameter{"parameter", {}, Reading::kReal};
    ElementRule integer_parameter{"parameter", {}, Reading::kInteger};
    ElementRule link{"link", {}, Reading::kReal};

    ElementRule texture_operator{"texture operator", {{"type", Reading::kInteger}}};
    ElementRule texture{"texture",
                        {{"name", Reading::kText},
                         {"type", Reading::kInteger},
                         {"texture_format", Reading::kInteger},
                         {"texture_filter", Reading::kInteger},
                         {"layer_id", Reading::kInteger}}};
    ElementRule mesh_file{"mesh file", {{"filename", Reading::kText}}};
    ElementRule segment{"segment", {{"type", Reading::kInteger}, {"length", Reading::kInteger}}};
    ElementRule curve{"curve",
                      {{"type", Reading::kInteger},
                       {"loop_type", Reading::kInteger},
                       {"loop_begin", Reading::kReal},
                       {"loop_end", Reading::kReal}}};
    ElementRule light_part{"part"};
    ElementRule light{"light"};
    ElementRule effect{"2D-effect texture",
                       {{"name", Reading::kText},
                        {"type", Reading::kInteger},
                        {"resolution", Reading::kText},
                        {"bpp", Reading::kText},
                        {"texture_format", Reading::kInteger},
                        {"texture_filter", Reading::kInteger}}};
    ElementRule image_file{"image file",
                           {{"filename", Reading::kText},
                            {"texture_format", Reading::kInteger},
                            {"texture_filter", Reading::kInteger}}};
    ElementRule cube_map{"cube map",
                         {{"xp", Reading::kText},
                          {"xn", Reading::kText},
                          {"yp", Reading::kText},
                          {"yn", Reading::kText},
                          {"zp", Reading::kText},
                          {"zn", Reading::kText},
                          {"texture_format", Reading::kInteger},
                          {"texture_filter", Reading::kInteger}}};
    ElementRule glyph{"glyph",
                      {{"model", Reading::kInteger},
                       {"material", Reading::kInteger},
                       {"bitmap", Reading::kInteger},
                       {"offset", Reading::kReal},
                       {"width", Reading::kReal}}};
    ElementRule font{"font"};
    ElementRule texture_reference{"texture reference",
                                  {{"type", Reading::kInteger}, {"id", Reading::kInteger}}};
    ElementRule flag{"flag", {{"value", Reading::kInteger}}};
    ElementRule material_value{"value",
                               {{"type", Reading::kMaterialWord}, {"value", Reading::kReal}}};
    ElementRule light_handle{"light", {{"value", Reading::kInteger}}};
    ElementRule stage{"texture",
                      {{"value", Reading::kInteger},
                       {"wrapmode", Reading::kInteger},
                       {"cgenmode", Reading::kInteger},
                       {"rotation", Reading::kInteger},
                       {"function", Reading::kInteger}}};
    ElementRule uniforms{"uniforms"};
    ElementRule shader_text{"shader", {}, Reading::kText};
    ElementRule material{"material"};
    ElementRule dynamic_mesh{"dynamic mesh", {{"type", Reading::kInteger}}};
    ElementRule second_model{"second model", {{"type", Reading::kReal}, {"model", Reading::kReal}}};
    ElementRule manipulator{"manipulator", {{"type", Reading::kInteger}}};
    ElementRule visibility{"visibility", {{"value", Reading::kInteger}}};
    ElementRule time_offset{"time offset", {{"value", Reading::kReal}}};
    ElementRule billboard{"billboard", {{"value", Reading::kInteger}}};
    ElementRule object{"object",
                       {{"type", Reading::kInteger},
                        {"object", Reading::kInteger},
                        {"material", Reading::kInteger},
                        {"font", Reading::kInteger},
                        {"text", Reading::kText}}};
    ElementRule scene{"scene"};
    ElementRule layer{"layer",
                      {{"id", Reading::kInteger},
                       {"space_before", Reading::kInteger},
                       {"length", Reading::kInteger},
                       {"offset", Reading::kInteger},
                       {"type", Reading::kInteger},
                       {"rtex", Reading::kInteger},
                       {"clearcolor", Reading::kInteger},
                       {"clearcolorbuffer", Reading::kInteger},
                       {"clearzbuffer", Reading::kInteger}}};
    ElementRule track{"track"};
    ElementRule music{"music", {{"file", Reading::kText}, {"offset", Reading::kInteger}}};
    std::vector<ElementRule> sections;
    std::vector<std::string> uniform_names;

    // Links the rules after all members exist. Each rule that takes children only by name warns
    // about any other child.
    Catalogue() {
        texture_operator.positions = {&real_parameter};
        texture.positions = {&link};
        segment.positions = {&real_parameter};
        curve.positions = {&segment};
        light_part.positions = {&value};
        light.positions = {&light_part};
        // A 2D-effect texture has names but no positions, so every child not called p gets the
        // not-read warning.
        effect.named = {{"p", &integer_parameter}};
        font.positions = {&glyph};
        // "u1" ... "u24": kept here, so that the names outlive the table that points at them.
        uniform_names.reserve(kUniformSlotNames);
        // The reserve before this loop keeps the vector from reallocating. Moving a short string
        // moves its characters and would leave the earlier c_str pointers dangling.
        for (int slot = 1; slot <= kUniformSlotNames; ++slot) {
            uniform_names.push_back("u" + std::to_string(slot));
            uniforms.attributes.push_back({uniform_names.back().c_str(), Reading::kInteger});
        }
        // A material takes children only by name. Any other child is warned about, with a
        // suggestion drawn from these names.
        material.named = {
            {"backface_culling", &flag},
            {"depth_test", &flag},
            {"normalization", &flag},
            {"wireframe", &flag},
            {"blend_function", &flag},
            {"fogtype", &flag},
            {"enable_glsl", &flag},
            {"red", &material_value},
            {"green", &material_value},
            {"blue", &material_value},
            {"alpha", &material_value},
            {"linewidth", &material_value},
            {"fogstart", &material_value},
            {"fogend", &material_value},
            {"light1", &light_handle},
            {"light2", &light_handle},
            {"fogcolor", &light_handle},
            {"texture1", &stage},
            {"texture2", &stage},
            {"texture3", &stage},
            {"glsl_uniforms", &uniforms},
            {"vertex_shader", &shader_text},
            {"fragment_shader", &shader_text},
        };
        dynamic_mesh.named = {{"p", &integer_parameter}};
        manipulator.named = {{"manipulator", &second_model}};
        manipulator.positions = {&value};
        // Positions 0 to 8 take the value rule, and 9 to 11 visibility, time offset and billboard.
        // Position 12 and every later one take the manipulator rule.
        object.positions.assign(9, &value);
        object.positions.insert(object.positions.end(),
                                {&visibility, &time_offset, &billboard, &manipulator});
        scene.positions = {&object};
        layer.positions = {&camera_value};
        track.positions = {&layer};

        // The item rule per section. The music entry is null, and its whole section rule is
        // replaced by the music rule after the loop, so the music element is checked for its own
        // attributes.
        const ElementRule* items[kDocumentSectionCount] = {
            &texture_operator, &texture,      &mesh_file, &curve, &light,
            &effect,           &image_file,   &cube_map,  &font,  &texture_reference,
            &material,         &dynamic_mesh, &scene,     &track, nullptr};
        for (int s = 0; s < kDocumentSectionCount; ++s) {
            // A section rule has no attributes, so every attribute on a section element is warned
            // about, with no suggestion. Every child is checked by the one item rule.
            ElementRule section{kSectionNames[s]};
            if (items[s] != nullptr)
                section.positions = {items[s]};
            sections.push_back(section);
        }
        sections[kMusicSection] = music;
    }
};

// A function-local static is built on the first call only, even when first calls run at the same
// time.
const Catalogue& Rules() {
    static const Catalogue catalogue;
    return catalogue;
}

// The closest of the candidates within reach, or none.
template <typename Names> const char* Suggestion(const std::string& name, const Names& candidates) {
    // Names shorter than three characters get no suggestion.
    if (name.size() < kShortestSuggested)
        return nullptr;
    const char* best = nullptr;
    // Starting at limit + 1 means only candidates within two edits qualify. On a tie the earlier
    // candidate stays, because the comparison is strict. Example: "aplha" is two substitutions
    // from "alpha", so it is offered.
    size_t best_distance = kSuggestionDistance + 1;
    for (const char* candidate : candidates) {
        const size_t distance = NameDistance(name, candidate, kSuggestionDistance);
        if (distance < best_distance) {
            best = candidate;
            best_distance = distance;
        }
    }
    return best;
}

// A name or value as the document has it, in quotes. The lenient reading lets names and
// values hold line ends and other control bytes, which would break the warning's one line:
// those are shown as \n, \r, \t or ?.
std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '\n')
            quoted += "\\n";
        else if (c == '\r')
            quoted += "\\r";
        else if (c == '\t')
            quoted += "\\t";
        else if (static_cast<unsigned char>(c) < ' ' || c == 0x7F) // char may be unsigned
            quoted += '?';
        else
            quoted += c;
    }
    return quoted + "\"";
}

// Returns an empty string when there is no suggestion, so callers can always append the result.
std::string DidYouMean(const char* suggestion, const char* open, const char* close) {
    if (suggestion == nullptr)
        return std::string();
    return std::string(" (did you mean ") + open + suggestion + close + "?)";
}

// The same six bytes isspace accepts in the C locale: space, tab, newline, vertical tab, form feed
// and carriage return.
bool IsBlankByte(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The trailing text a number leaves, blanks after it forgiven.
bool OnlyBlanks(const char* text) {
    while (*text != '\0' && IsBlankByte(*text))
        ++text;
    return *text == '\0';
}

// What the loader does not read of a number, said as a warning (empty: it reads it whole).
std::string NumberWarning(const char* text, Reading reading, const std::string& what) {
    // Parses again as the loader does. end marks where parsing stopped, and the rest of the
    // function decides from where end lands.
    char* end = nullptr;
    errno = 0;
    std::string read_as;
    if (reading == Reading::kInteger) {
        const long number = std::strtol(text, &end, 10);
        // The integer case shows the parsed value: "12abc" gives 12 and the warning that the text
        // after the number is ignored.
        read_as = std::to_string(number);
    } else {
        std::strtod(text, &end);
        // The real case shows the consumed text rather than a printed double, so the digits appear
        // as written. strtod skips leading blanks, which are then trimmed from what is shown: "
        // 1.5x" shows 1.5.
        read_as = std::string(text, static_cast<size_t>(end - text));
        while (!read_as.empty() && IsBlankByte(read_as.front()))
            read_as.erase(read_as.begin());
    }
    // Nothing parsed, as for "", "abc" or only blanks: strtol and strtod leave end at text, and
    // the value read is 0.
    if (end == text)
        return what + " is " + Quoted(text) + ", which is not a number: it is read as 0";
    // Trailing blanks, as in "42 ", give no warning.
    if (OnlyBlanks(end))
        return std::string();
    return what + " is " + Quoted(text) + ": it is read as " + read_as +
           ", the text after the number is ignored";
}

bool IsNumberReading(Reading reading) {
    return reading == Reading::kInteger || reading == Reading::kReal;
}

// Example: "dinamic" under kWord gives: neither "static" nor "dynamic": the value is read as a
// number, not a curve (did you mean "dynamic"?).
std::string TypeWordWarning(const char* word, Reading reading) {
    const bool camera = reading == Reading::kCameraWord;
    if (std::strcmp(word, "static") == 0 || std::strcmp(word, "dynamic") == 0 ||
        (camera && std::strcmp(word, "ortographic") == 0))
        return std::string();
    std::vector<const char*> words = {"static", "dynamic"};
    if (camera)
        words.push_back("ortographic");
    const std::string said = "the type " + Quoted(word) + " is neither \"static\" nor \"dynamic\"" +
                             (camera ? " nor \"ortographic\"" : "");
    // Only material words have the opposite default: any word but "static" makes a curve.
    const std::string reading_said = reading == Reading::kMaterialWord
                                         ? ": every word but \"static\" makes the value a curve"
                                         : ": the value is read as a number, not a curve";
    return said + reading_said + DidYouMean(Suggestion(word, words), "\"", "\"");
}

// Each attribute is checked in turn: unknown name, repeated name, then its value by the rule's
// reading.
void WarnAboutAttributes(const XmlNode& element, const ElementRule& rule, const Checker& at) {
    for (const XmlAttribute& attribute : element.attributes) {
        const AttributeRule* known = nullptr;
        for (const AttributeRule& candidate : rule.attributes)
            if (attribute.name == candidate.name)
                known = &candidate;
        if (known == nullptr) {
            std::vector<const char*> names;
            for (const AttributeRule& candidate : rule.attributes)
                names.push_back(candidate.name);
            at.WarnAt(element, "the attribute " + Quoted(attribute.name) +
                                   " is not one the player reads" +
                                   DidYouMean(Suggestion(attribute.name, names), "\"", "\""));
            continue;
        }
        // The loader takes the first attribute of a name; a second one is never read.
        if (GetXmlAttribute(element, known->name) != attribute.value.c_str()) {
            at.WarnAt(element, "the attribute " + Quoted(attribute.name) +
                                   " is given twice: only the first is read");
            continue;
        }
        // Attributes whose has_value is false skip the number and word checks.
        if (!attribute.has_value)
            continue;
        // Text attributes are never checked. Number readings go to NumberWarning and word readings
        // to TypeWordWarning, each of which returns an empty string when the value reads cleanly.
        if (IsNumberReading(known->reading))
            at.WarnAt(element, NumberWarning(attribute.value.c_str(), known->reading,
                                             "the attribute " + Quoted(attribute.name)));
        else if (known->reading != Reading::kText)
            at.WarnAt(element, TypeWordWarning(attribute.value.c_str(), known->reading));
    }
}

void WalkElement(const XmlNode& element, const ElementRule& rule, const Checker& at);

// For each child, in order: a named rule, else a positional rule, else a warning, but only when
// the rule has names. position counts every sibling, named ones included.
void WalkChildren(const XmlNode& element, const ElementRule& rule, const Checker& at) {
    uint32_t position = 0;
    for (const XmlNode* child = element.first_child.get(); child != nullptr;
         child = child->next_sibling.get(), ++position) {
        // A child without a name is matched as the empty string.
        const std::string name = child->name ? *child->name : std::string();
        const NamedChild* named = nullptr;
        for (const NamedChild& candidate : rule.named)
            if (name == candidate.name)
                named = &candidate;
        if (named != nullptr) {
            WalkElement(*child, *named->rule, at.At(named->name, *child));
            continue;
        }
        if (!rule.positions.empty()) {
            const ElementRule& by_position =
                *rule.positions[std::min<size_t>(position, rule.positions.size() - 1)];
            WalkElement(*child, by_position, at.Item(by_position.label, position, *child));
            continue;
        }
        // Rules with neither names nor positions leave their children unchecked.
        if (rule.named.empty())
            continue; // a leaf whose children nobody reads: told by the checks where it counts
        std::vector<const char*> names;
        for (const NamedChild& candidate : rule.named)
            names.push_back(candidate.name);
        at.WarnAt(*child, "<" + name + "> is not an element the player reads in a " + rule.label +
                              DidYouMean(Suggestion(name, names), "<", ">"));
    }
}

// Checks attributes first, then the text, only when the rule reads it as a number, then the
// children.
void WalkElement(const XmlNode& element, const ElementRule& rule, const Checker& at) {
    WarnAboutAttributes(element, rule, at);
    if (element.text && IsNumberReading(rule.text))
        at.WarnAt(element, NumberWarning(element.text->c_str(), rule.text, "the text"));
    WalkChildren(element, rule, at);
}

// Gives no warning for an empty name or the expected one. Example: <curves> where mesh_files is
// expected points to a missing or reordered section. A name within two edits gets a suggestion;
// any other name passes silently.
std::string SectionNameWarning(const std::string& name, int section) {
    const char* expected = kSectionElements[section];
    if (name.empty() || name == expected)
        return std::string();
    for (int other = 0; other < kDocumentSectionCount; ++other)
        if (other != section && name == kSectionElements[other])
            return "the section's element is <" + name + ">, the name of the " +
                   kSectionNames[other] +
                   " section: sections are read by position only, so one is missing or out of "
                   "order before here";
    if (NameDistance(name, expected, kSuggestionDistance) <= kSuggestionDistance)
        return "the section's element is <" + name + "> (did you mean <" + expected +
               ">?); sections are read by position only";
    return std::string();
}

} // namespace

// Edit distance with unit costs, kept in one row and capped at limit + 1. Lengths that differ by
// more than limit cannot come within it, so they return at once. Example: "red" and "read" give 1.
size_t NameDistance(const std::string& a, const std::string& b, size_t limit) {
    const size_t longer = std::max(a.size(), b.size());
    const size_t shorter = std::min(a.size(), b.size());
    if (longer - shorter > limit)
        return limit + 1;
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            // Deleting a[i-1] (from above), inserting b[j-1] (from the left), or substituting, at
            // no cost when the characters match. diagonal is the previous row's value at j-1,
            // saved before it was overwritten.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    // Capping lets callers treat any result above limit alike.
    return std::min(row[b.size()], limit + 1);
}

// Without read_music, only the first kBuildSectionCount sections are walked. The walk also stops
// at the number of sections the outline found, so a short document just gets fewer checks.
void WarnAboutNames(const XmlNode& root, bool read_music, const Checker& checker) {
    const DocumentOutline outline = OutlineDocument(root);
    const Catalogue& rules = Rules();
    const uint32_t walked = read_music ? kDocumentSectionCount : kBuildSectionCount;
    for (uint32_t s = 0; s < walked && s < outline.section_count; ++s) {
        const XmlNode& section = *outline.sections[s];
        // Each section's element name is checked before its content, under a Checker scoped to
        // that section.
        const Checker at = checker.At(kSectionNames[s], section);
        at.Warn(
            SectionNameWarning(section.name ? *section.name : std::string(), static_cast<int>(s)));
        WalkElement(section, rules.sections[s], at);
    }
}

// Returns false when an element is left open, an end tag closes nothing open, or "/>" appears
// inside a comment. A mismatched end tag that only pops the top warns but leaves the result true.
bool WarnAboutNesting(const char* text, const Checker& checker) {
    bool sound = true;
    struct Open {
        std::string name;
        uint32_t offset;
    };
    std::vector<Open> open;
    // 1-based line of an offset: counts newlines before it, stopping early at the end of the text.
    auto line_of = [&](uint32_t offset) {
        uint32_t line = 1;
        for (uint32_t i = 0; i < offset && text[i] != '\0'; ++i)
            line += text[i] == '\n';
        return line;
    };
    // A node carrying only the offset lets the checker name the line as it does for parsed
    // elements. When SourceLine gives 0, the line is counted here instead.
    auto warn = [&](uint32_t offset, const std::string& what, const std::string& rest) {
        XmlNode mark; // stands for the element, so that the line is named as for any other
        mark.offset = offset;
        if (checker.SourceLine(mark) != 0)
            checker.WarnAt(mark, what + rest);
        else
            checker.Warn(what + " on line " + std::to_string(line_of(offset)) + rest);
    };
    auto never_closed = [&](const Open& element) {
        sound = false;
        warn(element.offset, "<" + element.name + ">",
             " is never closed: the elements after it are read as its children");
    };
    // A name runs up to the first '>', '/', blank or end of text, so "<a/>" gives "a".
    auto name_at = [&](size_t from) {
        size_t end = from;
        while (text[end] != '\0' && text[end] != '>' && text[end] != '/' && !IsBlankByte(text[end]))
            ++end;
        return std::string(text + from, end - from);
    };
    size_t i = 0;
    while (text[i] != '\0') {
        if (text[i] != '<') {
            ++i;
            continue;
        }
        const size_t start = i;
        if (std::strncmp(text + i, "<!--", 4) == 0) {
            const char* end = std::strstr(text + i + 4, "-->");
            // The parser takes "/>" for the end of the element it is in wherever it stands,
            // in a comment too, and reads on after it as if the comment had ended there.
            const char* slash = std::strstr(text + i + 4, "/>");
            // Only a "/>" before the comment's own end counts. It pops the innermost open element,
            // and scanning resumes just after it, as the parser does.
            if (slash != nullptr && (end == nullptr || slash < end)) {
                sound = false;
                const uint32_t at = static_cast<uint32_t>(slash - text);
                if (open.empty()) {
                    warn(at, "\"/>\" in a comment", " ends the comment for the player");
                } else {
                    warn(at, "\"/>\" in a comment",
                         " closes <" + open.back().name +
                             "> for the player, and the comment ends there: write it otherwise");
                    open.pop_back();
                }
                i = at + 2;
                continue;
            }
            // An unterminated comment ends the scan, and the elements still open are reported
            // below.
            if (end == nullptr)
                break; // the rest is comment: what is open stays open
            i = static_cast<size_t>(end - text) + 3;
            continue;
        }
        const char* close = std::strchr(text + i, '>');
        // "<?" and "<!" forms other than comments are skipped up to the next '>'.
        if (text[i + 1] == '?' || text[i + 1] == '!') {
            if (close == nullptr)
                break;
            i = static_cast<size_t>(close - text) + 1;
            continue;
        }
        const uint32_t offset = static_cast<uint32_t>(start);
        if (text[i + 1] == '/') {
            const std::string name = name_at(i + 2);
            if (open.empty()) {
                sound = false;
                warn(offset, "</" + name + ">", " closes no element that is open");
            } else if (open.back().name == name) {
                open.pop_back();
            } else {
                auto match = std::find_if(open.rbegin(), open.rend(),
                                          [&](const Open& o) { return o.name == name; });
                if (match == open.rend()) {
                    // Closed where its end tag stands, as the parser does: only the names differ.
                    warn(offset, "</" + name + ">",
                         " closes <" + open.back().name + ">: the names differ");
                    open.pop_back();
                } else {
                    // match is a reverse iterator, so rend() - match - 1 is its forward index.
                    // Example: open = [a, b, c] and </a> give keep 0: b and c are reported as
                    // never closed, and all three are removed.
                    const size_t keep = static_cast<size_t>(open.rend() - match) - 1;
                    for (size_t k = keep + 1; k < open.size(); ++k)
                        never_closed(open[k]);
                    open.resize(keep);
                }
            }
        } else {
            const std::string name = name_at(i + 1);
            // A start tag whose '>' follows a '/' opens nothing. close always lies past the '<',
            // so close[-1] stays inside the text.
            const bool self_closed = close != nullptr && close > text + i && close[-1] == '/';
            if (!self_closed)
                open.push_back({name, offset});
        }
        // With no '>' left, the tag runs to the end of the text and scanning stops.
        if (close == nullptr)
            break;
        i = static_cast<size_t>(close - text) + 1;
    }
    // Every element still open at the end is reported and makes the result false.
    for (const Open& element : open)
        never_closed(element);
    return sound;
}

} // namespace korvane
