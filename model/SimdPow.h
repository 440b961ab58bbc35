#pragma once

// Vectorised powers for the fast mode of SimNetwork. The kernel is chosen once
// for the processor the program runs on (AVX2 with FMA, else SSE2); every
// function here is plain and may be called from any thread.

namespace Vermalia {
namespace internal {

// y[i] = x[i]^n[i] for i < count as exp(n * log x) with the SIMD library's
// exp (within 1 ULP) and log (within 3.5 ULP), so the relative error is at
// most about (1 + 3.5 |n log x|) ULP. Arguments that are not positive and finite, and a NaN
// exponent, go through the C library's pow(). Each value depends on its own
// x and n only, never on its neighbours in the batch.
void vectorPow(const double* x, const double* n, double* y, int count);
// "avx2" or "sse2": the kernel vectorPow() runs.
const char* vectorPowKernel();

// The kernels, without the fallback; the AVX2 one may only run where the
// processor has AVX2 and FMA.
void expLogSse2(const double* x, const double* n, double* y, int count);
void expLogAvx2(const double* x, const double* n, double* y, int count);

} // namespace internal
} // namespace Vermalia
