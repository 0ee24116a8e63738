// Square roots of many values at once, for the per-pixel loops of the texture generators
// and filters.
#pragma once

namespace korvane {

// Replaces each of the count values, all >= 0, by its square root, rounded exactly as
// std::sqrt rounds it, so that every build and processor gives the same bits.
void SquareRoots(float* values, int count);
void SquareRoots(double* values, int count);

} // namespace korvane
