// Fuzz target for the checks of project documents: any text parses and is checked without
// trouble, every problem found is one line naming the document, and asking for warnings
// too changes no problem.
#include "data/xml.h"
#include "fuzz_check.h"
#include "load/validation.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace korvane;
    std::string text(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<XmlNode> root = ParseXml(text.c_str());
    for (bool read_music : {false, true}) {
        std::vector<std::string> problems;
        bool valid = ValidateDocument(*root, "demo.xmlz", read_music, problems);
        FuzzCheck(valid == problems.empty());
        for (const std::string& problem : problems)
            FuzzCheck(problem.rfind("Error: demo.xmlz: ", 0) == 0 &&
                      problem.find('\n') == std::string::npos);
        // As korpack check asks: the same problems, and warnings of one line each.
        std::vector<std::string> checked, warnings;
        FuzzCheck(ValidateDocument(*root, "demo.xmlz", read_music, checked, &warnings) == valid);
        FuzzCheck(checked == problems);
        for (const std::string& warning : warnings)
            FuzzCheck(warning.rfind("Warning: demo.xmlz: ", 0) == 0 &&
                      warning.find('\n') == std::string::npos);
    }
    return 0;
}
