// The one way a document problem is reported. Every check, whatever section it looks at,
// reports through a Checker standing at the place it is looking at; the checker completes
// each problem with that place and the document's framing, so that every line reads
// "Error: demo.xmlz: tracks, track 1, layer 3: scene 7 does not exist."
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
    // Bare lines "PLACE: PROBLEM" (or "PROBLEM" where there is no place yet), for the checks
    // of one item on their own.
    explicit Checker(std::vector<std::string>& lines) : lines_(&lines) {}

    // A place inside this one: "tracks" then "tracks, track 1". Items are numbered from 1;
    // Item takes a 0-based index. A property of an item is named after a colon
    // ("materials, material 3: red").
    Checker At(const std::string& part) const;
    Checker Item(const char* kind, uint32_t index) const;
    Checker Property(const std::string& name) const;

    void Report(const std::string& problem) const;
    // A warning never makes a document unplayable; nothing is written where none are wanted,
    // or for an empty text.
    void Warn(const std::string& warning) const;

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

    std::vector<std::string>* lines_;
    std::vector<std::string>* warnings_ = nullptr;
    std::string opening_; // "Error: demo.xmlz: ", or nothing for bare lines
    std::string place_;
    std::string warning_opening_; // "Warning: demo.xmlz: "
    std::string closing_;         // ".", or nothing for bare lines
};

} // namespace korvane
