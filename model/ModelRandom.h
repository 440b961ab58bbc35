#pragma once

// The random source of model construction: a 64-bit Mersenne twister per
// thread, seeded from the operating system's random device on first use, so
// threads never share (or race on) one engine.

#include <random>

namespace Vermalia {
namespace internal {

std::mt19937_64& modelRandom();

// Uniform real in [0, 1).
double randomUnit();
// Uniform real in [lo, hi).
double randomReal(double lo, double hi);
// Uniform integer in [lo, hi].
int randomInt(int lo, int hi);
// Fair coin.
bool randomCoin();

} // namespace internal
} // namespace Vermalia
