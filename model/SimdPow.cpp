#include "model/SimdPow.h"

#include <sleef.h>

#include <cmath>
#include <limits>

namespace Vermalia {
namespace internal {

void expLogSse2(const double* x, const double* n, double* y, int count)
{
    int i = 0;
    for (; i + 2 <= count; i += 2) {
        const __m128d l = Sleef_logd2_u35sse2(_mm_loadu_pd(x + i));
        _mm_storeu_pd(y + i, Sleef_expd2_u10sse2(_mm_mul_pd(_mm_loadu_pd(n + i), l)));
    }
    if (i < count) {
        const double in[2] = {x[i], 1.0};
        const double exponent[2] = {n[i], 1.0};
        double out[2];
        const __m128d l = Sleef_logd2_u35sse2(_mm_loadu_pd(in));
        _mm_storeu_pd(out, Sleef_expd2_u10sse2(_mm_mul_pd(_mm_loadu_pd(exponent), l)));
        y[i] = out[0];
    }
}

namespace {

using Kernel = void (*)(const double*, const double*, double*, int);

Kernel chooseKernel()
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return expLogAvx2;
    return expLogSse2;
}

Kernel kernel()
{
    static const Kernel chosen = chooseKernel();
    return chosen;
}

} // namespace

void vectorPow(const double* x, const double* n, double* y, int count)
{
    kernel()(x, n, y, count);
    constexpr double infinity = std::numeric_limits<double>::infinity();
    for (int i = 0; i < count; ++i) {
        if (!(x[i] > 0.0 && x[i] < infinity) || std::isnan(n[i]))
            y[i] = std::pow(x[i], n[i]);
    }
}

const char* vectorPowKernel()
{
    return kernel() == expLogAvx2 ? "avx2" : "sse2";
}

} // namespace internal
} // namespace Vermalia
