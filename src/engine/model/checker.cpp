/*
 * Builds checkers that carry a document name, an optional source text, a place path and an
 * element, and turns each problem or warning into one formatted line. The factories set the
 * framing. At, Item and Property copy the checker and extend its place, and every copy points at
 * the same lines and warnings vectors, so the problems of all nested checkers gather in one list.
 * Line puts together the label, document, source line, place, text and closing. Require,
 * CheckHandle and CheckAnimatedValue are the shared checks built on Report.
 */
#include "model/checker.h"

#include "data/xml.h"
#include "model/curve.h"
#include "model/document.h"

namespace korvane {

// Walks the whole sibling list, so the cost grows with the number of children.
uint32_t CountXmlChildren(const XmlNode& node) {
    uint32_t count = 0;
    for (const XmlNode* child = node.first_child.get(); child != nullptr;
         child = child->next_sibling.get())
        ++count;
    return count;
}

namespace {

constexpr char kErrorLabel[] = "Error: ";
constexpr char kWarningLabel[] = "Warning: ";

} // namespace

// Only the factories set document_ and closing_, so a checker made with the plain constructor
// writes bare lines, with no label and no full stop.
Checker Checker::ForDocument(const char* document, std::vector<std::string>& lines,
                             std::vector<std::string>* warnings) {
    Checker checker(lines);
    checker.warnings_ = warnings;
    checker.document_ = document;
    checker.closing_ = ".";
    return checker;
}

Checker Checker::ForSource(const char* file, const char* text, std::vector<std::string>& lines,
                           std::vector<std::string>* warnings) {
    Checker checker = ForDocument(file, lines, warnings);
    checker.source_ = text;
    return checker;
}

Checker Checker::Nested(const std::string& part, const char* separator) const {
    // The copy keeps the line vectors, document, source and element; only the place grows.
    // Example: "tracks" with part "track 1" and ", " becomes "tracks, track 1".
    Checker nested = *this;
    nested.place_ = place_.empty() ? part : place_ + separator + part;
    return nested;
}

Checker Checker::At(const std::string& part) const {
    return Nested(part, ", ");
}

Checker Checker::At(const std::string& part, const XmlNode& element) const {
    Checker nested = Nested(part, ", ");
    nested.element_ = &element;
    return nested;
}

Checker Checker::Item(const char* kind, uint32_t index) const {
    // The index is shown from 1, so index 0 reads "segment 1".
    return Nested(std::string(kind) + " " + std::to_string(index + 1), ", ");
}

Checker Checker::Item(const char* kind, uint32_t index, const XmlNode& element) const {
    Checker nested = Item(kind, index);
    nested.element_ = &element;
    return nested;
}

Checker Checker::Property(const std::string& name) const {
    return Nested(name, ": ");
}

Checker Checker::Property(const std::string& name, const XmlNode& element) const {
    Checker nested = Nested(name, ": ");
    nested.element_ = &element;
    return nested;
}

uint32_t Checker::SourceLine(const XmlNode& element) const {
    if (source_ == nullptr)
        return 0;
    // Counted here rather than while parsing, which stays as fast as it was: only the
    // elements a message is written about are ever counted.
    uint32_t line = 1;
    for (const char* at = source_; *at != '\0' && at < source_ + element.offset; ++at)
        line += *at == '\n';
    return line;
}

std::string Checker::Line(const char* label, const XmlNode* element,
                          const std::string& text) const {
    std::string line;
    if (!document_.empty()) {
        line = label + document_;
        // A line with no element of its own falls back to the element the place stands for.
        if (element == nullptr)
            element = element_;
        // The line number is written only for checkers made by ForSource, as "Error: demo.xml:97:
        // ".
        if (element != nullptr && source_ != nullptr)
            line += ":" + std::to_string(SourceLine(*element));
        line += ": ";
    }
    // The place comes before the text, separated by ": ", and is left out while it is still empty.
    line += place_.empty() ? text : place_ + ": " + text;
    return line + closing_;
}

void Checker::Report(const std::string& problem) const {
    lines_->push_back(Line(kErrorLabel, nullptr, problem));
}

void Checker::ReportAt(const XmlNode& element, const std::string& problem) const {
    lines_->push_back(Line(kErrorLabel, &element, problem));
}

void Checker::Warn(const std::string& warning) const {
    // Without a warnings vector, or for an empty text, nothing is formatted at all.
    if (warnings_ == nullptr || warning.empty())
        return;
    warnings_->push_back(Line(kWarningLabel, nullptr, warning));
}

void Checker::WarnAt(const XmlNode& element, const std::string& warning) const {
    if (warnings_ == nullptr || warning.empty())
        return;
    warnings_->push_back(Line(kWarningLabel, &element, warning));
}

const char* Checker::Require(const XmlNode& node, const char* name) const {
    const char* value = GetXmlAttribute(node, name);
    // The missing attribute is reported at the node itself, so a source checker names that node's
    // line.
    if (value == nullptr)
        ReportAt(node, FormatProblem(kMissingAttribute, name));
    return value;
}

void Checker::CheckHandle(const char* text, const char* kind, uint32_t count,
                          bool zero_is_none) const {
    if (text == nullptr)
        return;
    const long long handle = ReadDocumentInteger(text);
    // Example with count 5: "0" with zero_is_none is accepted, "0" without it is reported, and so
    // are "6" and "-2". The range test runs on the full value as read, before any narrowing.
    if (handle == 0 && zero_is_none)
        return;
    if (handle < 1 || static_cast<unsigned long long>(handle) > count)
        Report(FormatProblem(kNamesNothing, kind, handle));
}

void Checker::CheckAnimatedValue(const XmlNode& element, DynamicWords rule, uint32_t curves,
                                 bool value_read) const {
    // The value is looked at only when the type is present and the caller reads a value.
    const char* type = Require(element, "type");
    if (type == nullptr || !value_read)
        return;
    const char* value = Require(element, "value");
    // Only a dynamic type makes the value a curve handle, and such a handle may not be 0.
    if (IsDynamicWord(type, rule))
        CheckHandle(value, "curve", curves, false);
}

} // namespace korvane
