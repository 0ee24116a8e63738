/*
 * Reads numbers from document text with the C library's conversions, reading absent text as 0, and
 * builds problem lines printf style.
 */
#include "model/document.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace korvane {

long long ReadDocumentInteger(const char* text) {
    return text != nullptr ? std::strtoll(text, nullptr, 10) : 0;
}

float ReadDocumentReal(const char* text) {
    return text != nullptr ? static_cast<float>(std::strtod(text, nullptr)) : 0.0f;
}

std::string FormatProblem(const char* format, ...) {
    // Longer lines are cut to 511 characters, and vsnprintf still ends the text with a terminator.
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

} // namespace korvane
