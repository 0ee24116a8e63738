// What an author most likely did not mean, although the player plays it: the names a project
// document is written with (sections, elements read by name, attributes), the type words of
// animated values, numbers with text after them, and elements left open in the source. Each
// finding is a warning, never a problem: the player reads all of these leniently and keeps
// doing so.
#pragma once

#include <cstddef>
#include <string>

namespace korvane {

class Checker;
struct XmlNode;

// Walks a parsed document and warns, through the checker, about section names that are a
// slip of another name or name another section, elements the loader looks for by name that
// are not among those it knows, attributes it never reads, type words other than "static"
// and "dynamic" ("ortographic" too for a camera's projection), and numbers that the loader
// reads only in part ("1.5x") or not at all ("abc" reads as 0). A known name one or two
// letters away is offered ("did you mean ...?").
void WarnAboutNames(const XmlNode& root, bool read_music, const Checker& checker);

// Scans the text a document was parsed from for elements opened and never closed, and end
// tags that close an element of another name: the parser closes elements by position only,
// so one missing end tag moves every later item into the wrong section. False when an element
// is left open or an end tag closes nothing, that is when the tree is not what the author
// wrote; an end tag naming another element closes it all the same.
bool WarnAboutNesting(const char* text, const Checker& checker);

// The number of single-letter edits (insertions, deletions, substitutions) between two
// names, counted up to a limit: anything beyond it is given as limit + 1.
size_t NameDistance(const std::string& a, const std::string& b, size_t limit);

} // namespace korvane
