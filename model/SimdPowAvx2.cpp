// Compiled with AVX2 and FMA enabled; includes nothing but the SIMD library so
// that no inline function of a shared header is built with those instructions.

#include "model/SimdPow.h"

#include <sleef.h>

namespace Vermalia {
namespace internal {

void expLogAvx2(const double* x, const double* n, double* y, int count)
{
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m256d l = Sleef_logd4_u35avx2(_mm256_loadu_pd(x + i));
        _mm256_storeu_pd(y + i, Sleef_expd4_u10avx2(_mm256_mul_pd(_mm256_loadu_pd(n + i), l)));
    }
    if (i < count) {
        double in[4] = {1.0, 1.0, 1.0, 1.0};
        double exponent[4] = {1.0, 1.0, 1.0, 1.0};
        for (int k = 0; i + k < count; ++k) {
            in[k] = x[i + k];
            exponent[k] = n[i + k];
        }
        double out[4];
        const __m256d l = Sleef_logd4_u35avx2(_mm256_loadu_pd(in));
        _mm256_storeu_pd(out, Sleef_expd4_u10avx2(_mm256_mul_pd(_mm256_loadu_pd(exponent), l)));
        for (int k = 0; i + k < count; ++k)
            y[i + k] = out[k];
    }
}

} // namespace internal
} // namespace Vermalia
