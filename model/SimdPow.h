#pragma once

// A vectorised power with the log and exp of fast mode's row kernel
// (model/FastRow.h), for the bench's vectorised floor and the tests, and the
// choice of kernel both share. They are compiled for every instruction set
// the SIMD library targets, and one kernel is chosen once for the processor
// the program runs on (a baseline x86-64 runs the plainest). Every function
// here may be called from any thread; each value depends on its own
// arguments only, never on its neighbours in the batch nor on its length.

#include <vector>

namespace Vermalia {
namespace internal {

// y[i] = log(x[i]) for i < count, within 4 ULP for positive finite x (the
// SIMD library's bound); other arguments give unspecified values.
void vectorLog(const double* x, double* y, int count);

// y[i] = x[i]^n[i] for i < count as exp(n * log x) with vectorLog and the
// SIMD library's exp (within 1 ULP), so the relative error is at most about (2 + 4 |n log x|) ULP. Arguments that
// are not positive and finite, a NaN exponent and a result beyond 1e+-300 go
// through the C library's pow().
void vectorPow(const double* x, const double* n, double* y, int count);

// The name of the kernel these functions and fast mode's rows run ("AVX3",
// "AVX2", "SSE4", "SSSE3" or "SCALAR" on x86-64).
const char* vectorKernel();
// The names of the kernels this processor can run, best first. pinKernel
// makes the functions run the named one (nullptr: the best again); for tests,
// called while no other thread uses the functions. False for an unknown name.
std::vector<const char*> vectorKernels();
bool pinKernel(const char* name);

} // namespace internal
} // namespace Vermalia
