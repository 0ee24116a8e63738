#include "model/checker.h"

#include "data/xml.h"
#include "model/curve.h"
#include "model/document.h"

namespace korvane {

uint32_t CountXmlChildren(const XmlNode& node) {
    uint32_t count = 0;
    for (const XmlNode* child = node.first_child.get(); child != nullptr;
         child = child->next_sibling.get())
        ++count;
    return count;
}

Checker Checker::ForDocument(const char* document, std::vector<std::string>& lines,
                             std::vector<std::string>* warnings) {
    Checker checker(lines);
    checker.warnings_ = warnings;
    checker.warning_opening_ = "Warning: " + std::string(document) + ": ";
    checker.opening_ = "Error: " + std::string(document) + ": ";
    checker.closing_ = ".";
    return checker;
}

Checker Checker::Nested(const std::string& part, const char* separator) const {
    Checker nested = *this;
    nested.place_ = place_.empty() ? part : place_ + separator + part;
    return nested;
}

Checker Checker::At(const std::string& part) const {
    return Nested(part, ", ");
}

Checker Checker::Item(const char* kind, uint32_t index) const {
    return Nested(std::string(kind) + " " + std::to_string(index + 1), ", ");
}

Checker Checker::Property(const std::string& name) const {
    return Nested(name, ": ");
}

void Checker::Report(const std::string& problem) const {
    if (place_.empty())
        lines_->push_back(opening_ + problem + closing_);
    else
        lines_->push_back(opening_ + place_ + ": " + problem + closing_);
}

void Checker::Warn(const std::string& warning) const {
    if (warnings_ == nullptr || warning.empty())
        return;
    warnings_->push_back(warning_opening_ + (place_.empty() ? warning : place_ + ": " + warning) +
                         closing_);
}

const char* Checker::Require(const XmlNode& node, const char* name) const {
    const char* value = GetXmlAttribute(node, name);
    if (value == nullptr)
        Report(FormatProblem(kMissingAttribute, name));
    return value;
}

void Checker::CheckHandle(const char* text, const char* kind, uint32_t count,
                          bool zero_is_none) const {
    if (text == nullptr)
        return;
    const long long handle = ReadDocumentInteger(text);
    if (handle == 0 && zero_is_none)
        return;
    if (handle < 1 || static_cast<unsigned long long>(handle) > count)
        Report(FormatProblem(kNamesNothing, kind, handle));
}

void Checker::CheckAnimatedValue(const XmlNode& element, DynamicWords rule, uint32_t curves,
                                 bool value_read) const {
    const char* type = Require(element, "type");
    if (type == nullptr || !value_read)
        return;
    const char* value = Require(element, "value");
    if (IsDynamicWord(type, rule))
        CheckHandle(value, "curve", curves, false);
}

} // namespace korvane
