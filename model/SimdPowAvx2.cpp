// Compiled with AVX2 and FMA enabled; includes nothing but the SIMD library so
// that no inline function of a shared header is built with those instructions.

#include "model/SimdPow.h"

#include <sleef.h>

namespace Vermalia {
namespace internal {

void powAvx2(const double* x, double n, double* y, int count)
{
    const __m256d vn = _mm256_set1_pd(n);
    int i = 0;
    for (; i + 4 <= count; i += 4)
        _mm256_storeu_pd(y + i, Sleef_powd4_u10avx2(_mm256_loadu_pd(x + i), vn));
    if (i < count) {
        double in[4] = {1.0, 1.0, 1.0, 1.0};
        for (int k = 0; i + k < count; ++k)
            in[k] = x[i + k];
        double out[4];
        _mm256_storeu_pd(out, Sleef_powd4_u10avx2(_mm256_loadu_pd(in), vn));
        for (int k = 0; i + k < count; ++k)
            y[i + k] = out[k];
    }
}

} // namespace internal
} // namespace Vermalia
