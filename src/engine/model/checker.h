// The one way a document problem is reported. Every check, whatever section it looks at,
// reports through a Checker standing at the place it is looking at; the checker completes
// each problem with that place and the document's framing, so that every line reads
// "Error: demo.xmlz: tracks, track 1, layer 3: scene 7 does not exist." Checking an author's
// source file instead, the line of the element is named too: "Error: demo.xml:97: ...".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvane {

struct XmlNode;
enum class DynamicWords : uint8_t;

// The number of children of an element: the items of a section, the parts of an item.
uint32_t CountXmlChildren(const XmlNode& node);

class Checker {
  public:
    // Lines "Error: DOCUMENT: PLACE: PROBLEM." for a document's checks, and, where warnings
    // are wanted, "Warning: DOCUMENT: PLACE: WARNING." for readings that play but are
    // probably not what the author meant.
    static Checker ForDocument(const char* document, std::vector<std::string>& lines,
                               std::vector<std::string>* warnings = nullptr);
    // The same for a document read from the author's source file `file`, whose text the tree
    // was parsed from: each line names the file and the line of the element it is about,
    // "Error: demo.xml:97: PLACE: PROBLEM.", counted from the element's offset only when the
    // line is written. The text must outlive the checker.
    static Checker ForSource(const char* file, const char* text, std::vector<std::string>& lines,
                             std::vector<std::string>* warnings = nullptr);
    // Bare lines "PLACE: PROBLEM" (or "PROBLEM" where there is no place yet), for the checks
    // of one item on their own.
    explicit Checker(std::vector<std::string>& lines) : lines_(&lines) {}

    // A place inside this one: "tracks" then "tracks, track 1". Items are numbered from 1;
    // Item takes a 0-based index. A property of an item is named after a colon
    // ("materials, material 3: red"). Given the element the place stands for, lines about it
    // name its source line.
    Checker At(const std::string& part) const;
    Checker At(const std::string& part, const XmlNode& element) const;
    Checker Item(const char* kind, uint32_t index) const;
    Checker Item(const char* kind, uint32_t index, const XmlNode& element) const;
    Checker Property(const std::string& name) const;
    Checker Property(const std::string& name, const XmlNode& element) const;

    void Report(const std::string& problem) const;
    // A problem of one element inside the place (an attribute it lacks): its own line.
    void ReportAt(const XmlNode& element, const std::string& problem) const;
    // A warning never makes a document unplayable; nothing is written where none are wanted,
    // or for an empty text.
    void Warn(const std::string& warning) const;
    void WarnAt(const XmlNode& element, const std::string& warning) const;
    bool WantsWarnings() const { return warnings_ != nullptr; }
    // The source line an element starts on (1 for the first), when the checker reads a
    // source file; 0 otherwise.
    uint32_t SourceLine(const XmlNode& element) const;

    // The attribute's text, or none after reporting that it is missing.
    const char* Require(const XmlNode& node, const char* name) const;

    // A handle of an item of an earlier section: 1 to count, or 0 where a reference may be
    // absent. Handles are compared as read, before they are narrowed to the width of their
    // field, so that a large number cannot wrap onto an existing item. No text: nothing to
    // check (its absence is reported where it is required).
    void CheckHandle(const char* text, const char* kind, uint32_t count, bool zero_is_none) const;

    // An animated value element: its type word, and its value unless the caller says none is
    // read (an orthographic projection); a dynamic value names one of `curves` curves, and
    // there is no "none" for it.
    void CheckAnimatedValue(const XmlNode& element, DynamicWords rule, uint32_t curves,
                            bool value_read = true) const;

    // The number of lines written so far, by this checker and every other one on its lines.
    size_t LineCount() const { return lines_->size(); }

  private:
    Checker Nested(const std::string& part, const char* separator) const;
    std::string Line(const char* label, const XmlNode* element, const std::string& text) const;

    std::vector<std::string>* lines_;
    std::vector<std::string>* warnings_ = nullptr;
    std::string document_;         // "demo.xmlz", or nothing for bare lines
    const char* source_ = nullptr; // the source text the tree was parsed from, if any
    const XmlNode* element_ = nullptr;
    std::string place_;
    std::string closing_; // ".", or nothing for bare lines
};

} // namespace korvane
