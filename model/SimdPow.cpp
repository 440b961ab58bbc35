// Highway compiles the kernels below once per target (foreach_target.h
// includes this file again for each) and dispatches to the best one the
// processor supports.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "model/SimdPow.cpp"
#include <hwy/foreach_target.h>

#include <hwy/contrib/math/math-inl.h>
#include <hwy/highway.h>

#include <cstdint>
#include <cstring>

HWY_BEFORE_NAMESPACE();
namespace Vermalia {
namespace internal {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// Applies f to whole vectors of x, then to the tail padded with `pad`.
template <class F>
HWY_INLINE void forVectors(const double* x, double* y, int count, double pad, F f)
{
    const hn::ScalableTag<double> d;
    const int lanes = int(hn::Lanes(d));
    int i = 0;
    for (; i + lanes <= count; i += lanes)
        hn::StoreU(f(d, hn::LoadU(d, x + i)), d, y + i);
    if (i < count) {
        HWY_ALIGN double tail[HWY_MAX_BYTES / sizeof(double)];
        // The tail goes through f at full width, so a value comes out the same wherever it falls
        // in the batch. With 4 lanes and count 10, the loop above handles 0 to 7 and this part
        // loads x[8], x[9] and two pads.
        for (int k = 0; k < lanes; ++k)
            tail[k] = i + k < count ? x[i + k] : pad;
        hn::Store(f(d, hn::Load(d, tail)), d, tail);
        // Copies back only the real values, so nothing is written past y[count - 1].
        std::memcpy(y + i, tail, sizeof(double) * size_t(count - i));
    }
}

void logKernel(const double* x, double* y, int count)
{
    forVectors(x, y, count, 1.0, [](auto d, auto v) { return hn::Log(d, v); });
}

void expKernel(const double* z, double* y, int count)
{
    forVectors(z, y, count, 0.0, [](auto d, auto v) { return hn::Exp(d, v); });
}

std::int64_t kernelTarget()
{
    return HWY_TARGET;
}

} // namespace HWY_NAMESPACE
} // namespace internal
} // namespace Vermalia
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

#include <cmath>
#include <limits>

namespace Vermalia {
namespace internal {

HWY_EXPORT(logKernel);
HWY_EXPORT(expKernel);
HWY_EXPORT(kernelTarget);

void vectorLog(const double* x, double* y, int count)
{
    HWY_DYNAMIC_DISPATCH(logKernel)(x, y, count);
}

void vectorPow(const double* x, const double* n, double* y, int count)
{
    // y must not overlap x or n: both are read again after y has been overwritten.
    vectorLog(x, y, count);
    for (int i = 0; i < count; ++i)
        y[i] *= n[i];
    // Working in place is fine, as each vector is loaded before its own slots are stored.
    HWY_DYNAMIC_DISPATCH(expKernel)(y, y, count);
    constexpr double infinity = std::numeric_limits<double>::infinity();
    for (int i = 0; i < count; ++i) {
        // The comparisons are written so that a NaN fails them and takes the pow() path too. For x
        // = -2 and n = 3 the log is unspecified, and pow() gives -8.
        if (!(x[i] > 0.0 && x[i] < infinity) || std::isnan(n[i]) || !(y[i] >= 1e-300 && y[i] <= 1e300))
            y[i] = std::pow(x[i], n[i]);
    }
}

const char* vectorKernel()
{
    return hwy::TargetName(HWY_DYNAMIC_DISPATCH(kernelTarget)());
}

std::vector<const char*> vectorKernels()
{
    std::vector<const char*> names;
    for (const std::int64_t target : hwy::SupportedAndGeneratedTargets())
        names.push_back(hwy::TargetName(target));
    return names;
}

bool pinKernel(const char* name)
{
    // Dropping any earlier pin first makes the list below complete again. It also means that an
    // unknown name leaves the best kernel chosen, not the one pinned before.
    hwy::SetSupportedTargetsForTest(0);
    if (!name)
        return true;
    for (const std::int64_t target : hwy::SupportedAndGeneratedTargets()) {
        if (std::strcmp(hwy::TargetName(target), name) == 0) {
            hwy::SetSupportedTargetsForTest(target);
            return true;
        }
    }
    return false;
}

} // namespace internal
} // namespace Vermalia

#endif // HWY_ONCE
