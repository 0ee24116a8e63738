// How documents' numbers are read: with the C library's rules, and to the same values on
// every build, whatever the width of the platform's long.
#include <gtest/gtest.h>

#include <climits>

#include "model/document.h"

using namespace korvane;

TEST(DocumentNumbers, IntegersReadTheSameOnEveryBuild) {
    const struct {
        const char* text;
        long long value;
    } cases[] = {
        {nullptr, 0},
        {"", 0},
        {"abc", 0},
        {"12", 12},
        {"  -7 and more", -7},
        {"3.9", 3},
        {"0x10", 0},
        // Past 2^31: a 32-bit long would saturate these to 2147483647 and -2147483648.
        {"4000000000", 4000000000LL},
        {"4294967295", 4294967295LL},
        {"-3000000000", -3000000000LL},
        // Past what any integer holds: the C library's saturation.
        {"99999999999999999999", LLONG_MAX},
        {"-99999999999999999999", LLONG_MIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(no text)");
        EXPECT_EQ(ReadDocumentInteger(c.text), c.value);
    }
}
