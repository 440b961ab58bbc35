#pragma once

// Vectorised pow() for the fast mode of SimNetwork. The kernel is chosen once
// for the processor the program runs on (AVX2 with FMA, else SSE2) and is a
// plain function: any thread may call it at any time.

namespace Vermalia {
namespace internal {

// y[i] = x[i]^n for i < count, each within 1 ULP of the exact power (the
// library's stated bound), for any x (zero, negative, NaN, infinite) and n.
using PowKernel = void (*)(const double* x, double n, double* y, int count);

PowKernel powKernel();
// "avx2" or "sse2": the kernel powKernel() returns.
const char* powKernelName();

// The kernels themselves; the AVX2 one may only run where the processor has
// AVX2 and FMA.
void powSse2(const double* x, double n, double* y, int count);
void powAvx2(const double* x, double n, double* y, int count);

} // namespace internal
} // namespace Vermalia
