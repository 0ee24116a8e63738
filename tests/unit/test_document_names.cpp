// The checks made for authors: lines that name the source line of an element, the nesting
// of the source text, and the distance that decides which known name is offered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/xml.h"
#include "load/document_names.h"
#include "model/checker.h"

namespace korvane {
namespace {

// NameDistance counts single-character edits but stops at the limit: a larger distance comes back
// as the limit plus one, so "a" against "abcdef", five insertions apart, gives 3 with a limit of
// 2. Swapped neighbours cost two, as "ligth1" shows, and each case runs in both orders so the
// count must not depend on which name comes first.
TEST(NameDistance, CountsEditsUpToTheLimit) {
    const struct {
        const char* a;
        const char* b;
        size_t distance;
    } cases[] = {
        {"light1", "light1", 0},       {"ligth1", "light1", 2},
        {"materails", "materials", 2}, {"backface_culing", "backface_culling", 1},
        {"dynamc", "dynamic", 1},      {"", "p", 1},
        {"texture", "fonts", 3},       {"a", "abcdef", 3}, // beyond the limit of 2: 3
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(NameDistance(c.a, c.b, 2), c.distance);
        EXPECT_EQ(NameDistance(c.b, c.a, 2), c.distance);
    }
}

TEST(CheckerSourceLines, LinesNameTheElementsLine) {
    const std::string text = "<top>\n  <a/>\n\n  <b x=\"1\">\n  </b>\n</top>\n";
    auto root = ParseXml(text.c_str());
    const XmlNode& top = *root->first_child;
    const XmlNode& a = *top.first_child;
    const XmlNode& b = *a.next_sibling;

    std::vector<std::string> lines, warnings;
    const Checker source = Checker::ForSource("demo.xml", text.c_str(), lines, &warnings);
    source.At("section", top).Item("item", 1, b).Report("a problem");
    source.At("section", top).Item("item", 0, a).Require(b, "y");
    source.At("section", top).Warn("a warning");
    // A report made with no element carries the file name and no line.
    source.Report("no place");
    // A package's document has no source: its lines name the entry alone.
    const Checker package = Checker::ForDocument("demo.xmlz", lines, &warnings);
    package.At("section", top).Item("item", 1, b).Report("a problem");
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Error: demo.xml:4: section, item 2: a problem.",
                         "Error: demo.xml:4: section, item 1: the attribute \"y\" is missing.",
                         "Error: demo.xml: no place.",
                         "Error: demo.xmlz: section, item 2: a problem.",
                     }));
    EXPECT_EQ(warnings, std::vector<std::string>{"Warning: demo.xml:1: section: a warning."});
    EXPECT_EQ(source.SourceLine(b), 4u);
    // SourceLine gives 0 when the checker has no source text.
    EXPECT_EQ(package.SourceLine(b), 0u);
}

// The returned flag is false in each case that leaves an element open or meets an end tag with
// nothing open; a mismatched end-tag name alone warns but keeps it true. Comments and the <?xml?>
// heading open nothing, and a slash inside an attribute value closes nothing.
TEST(WarnAboutNesting, NamesElementsLeftOpen) {
    const struct {
        const char* name;
        const char* text;
        bool sound;
        std::vector<std::string> warnings;
    } cases[] = {
        {"well formed",
         "<?xml version=\"1.0\"?>\n<a><b x=\"1/2\"/><c></c><!-- <d> --></a>",
         true,
         {}},
        {"closed by an end tag further out",
         "<a>\n<b>\n<c></c>\n</a>",
         false,
         {"Warning: demo.xml:2: <b> is never closed: the elements after it are read as its "
          "children."}},
        {"open at the end",
         "<a>\n<b>",
         false,
         {"Warning: demo.xml:1: <a> is never closed: the elements after it are read as its "
          "children.",
          "Warning: demo.xml:2: <b> is never closed: the elements after it are read as its "
          "children."}},
        {"end tag of another name",
         "<a><b></c></a>",
         true,
         {"Warning: demo.xml:1: </c> closes <b>: the names differ."}},
        {"end tag with nothing open",
         "<a></a>\n</a>",
         false,
         {"Warning: demo.xml:2: </a> closes no element that is open."}},
        {"a slash and bracket in a comment",
         "<a>\n<b><!-- <c/> --></b></a>",
         false,
         {"Warning: demo.xml:2: \"/>\" in a comment closes <b> for the player, and the "
          "comment ends there: write it otherwise.",
          "Warning: demo.xml:2: </b> closes <a>: the names differ.",
          "Warning: demo.xml:2: </a> closes no element that is open."}},
        {"comment never ended",
         "<a><!-- <b>",
         false,
         {"Warning: demo.xml:1: <a> is never closed: the elements after it are read as its "
          "children."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> problems, warnings;
        const Checker checker = Checker::ForSource("demo.xml", c.text, problems, &warnings);
        EXPECT_EQ(WarnAboutNesting(c.text, checker), c.sound);
        EXPECT_EQ(warnings, c.warnings);
        // Nesting findings go to the warnings only; the error list must stay empty.
        EXPECT_TRUE(problems.empty());
    }
    // Without a source file, the line is said in the warning.
    std::vector<std::string> problems, warnings;
    WarnAboutNesting("<a>\n<b>\n</a>", Checker::ForDocument("demo.xmlz", problems, &warnings));
    EXPECT_EQ(warnings, std::vector<std::string>{
                            "Warning: demo.xmlz: <b> on line 2 is never closed: the elements "
                            "after it are read as its children."});
}

} // namespace
} // namespace korvane
