#include "model/SimdPow.h"

#include <sleef.h>

namespace Vermalia {
namespace internal {

void powSse2(const double* x, double n, double* y, int count)
{
    const __m128d vn = _mm_set1_pd(n);
    int i = 0;
    for (; i + 2 <= count; i += 2)
        _mm_storeu_pd(y + i, Sleef_powd2_u10sse2(_mm_loadu_pd(x + i), vn));
    if (i < count) {
        const double in[2] = {x[i], 1.0};
        double out[2];
        _mm_storeu_pd(out, Sleef_powd2_u10sse2(_mm_loadu_pd(in), vn));
        y[i] = out[0];
    }
}

namespace {

PowKernel chooseKernel()
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return powAvx2;
    return powSse2;
}

} // namespace

PowKernel powKernel()
{
    static const PowKernel kernel = chooseKernel();
    return kernel;
}

const char* powKernelName()
{
    return powKernel() == powAvx2 ? "avx2" : "sse2";
}

} // namespace internal
} // namespace Vermalia
