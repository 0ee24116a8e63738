// The one assertion of the fuzz targets: a property of the parser's result that must hold
// for every input. It says which property failed and stops the run where the fuzzer can see
// it, with or without libFuzzer.
#pragma once

#include <cstdio>

inline void FuzzCheckAt(bool condition, const char* file, int line) {
    if (!condition) {
        std::fprintf(stderr, "fuzz check failed at %s:%d\n", file, line);
        __builtin_trap();
    }
}

#define FuzzCheck(condition) FuzzCheckAt((condition), __FILE__, __LINE__)
