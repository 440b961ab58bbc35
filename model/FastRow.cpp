// Highway compiles the row kernel once per target (foreach_target.h includes
// this file again for each) and dispatches to the best one the processor
// supports.
#undef HWY_TARGET_INCLUDE
// The path must be one the compiler can find this file under, because foreach_target.h includes
// whatever this macro names. Everything down to HWY_AFTER_NAMESPACE is therefore seen once per
// target and must stay inside HWY_NAMESPACE, while definitions that may exist only once belong
// under HWY_ONCE.
#define HWY_TARGET_INCLUDE "model/FastRow.cpp"
#include <hwy/foreach_target.h>

#include <hwy/contrib/math/math-inl.h>
#include <hwy/highway.h>

#include "model/FastRow.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

HWY_BEFORE_NAMESPACE();
namespace Vermalia {
namespace internal {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;
using D = hn::ScalableTag<double>;
using V = hn::Vec<D>;
// Compile-time upper bound for the stack arrays below; the lane count in use, Lanes(d), may be
// smaller.
constexpr int maxLanes = HWY_MAX_BYTES / sizeof(double);
// Since the stride is a multiple of the lane count, a row's last, partly filled vector still ends
// inside its own buffer row instead of running into the next one.
static_assert(32 % maxLanes == 0, "fastRowStride rounds to 32 doubles");

// kn is the threshold already raised to the power n. With x = 4, n = 2 and kn = 4, y is 16 and the
// result is 0.8, or 0.2 when repressing.
inline double exactHill(double x, double n, bool repress, double kn)
{
    const double y = std::pow(x, n);
    return repress ? kn / (y + kn) : y / (y + kn);
}

// base[i .. i + lanes), where only [first, last) may be read; +0 elsewhere.
HWY_INLINE V loadWithin(D d, const double* base, long first, long last, long i)
{
    const long lanes = long(hn::Lanes(d));
    // The index may lie before first or run past last, as it does for neighbours at the grid's
    // edge. With first 0, last 10 and four lanes, i = 8 reads two values and fills two lanes with
    // +0.
    if (i >= first && i + lanes <= last)
        return hn::LoadU(d, base + i);
    HWY_ALIGN double part[maxLanes];
    for (long k = 0; k < lanes; ++k)
        part[k] = i + k >= first && i + k < last ? base[i + k] : 0.0;
    return hn::Load(d, part);
}

double fastRowKernel(const FastProgram& pr, double* const* fields, const double* const* diffusionRows,
                     const unsigned char* mask, int y, const FastRowBuffers& buffers)
{
    const D d;
    const hn::RebindToUnsigned<D> du;
    const int lanes = int(hn::Lanes(d));
    const int dimX = pr.dimX;
    const int stride = fastRowStride(dimX);
    const long rowStart = long(y) * dimX;
    const int products = pr.products;

    // Living cells and their living neighbours as 1 or 0 (closed border).
    double* const alive = buffers.masks;
    double* const left = alive + stride;
    double* const right = left + stride;
    double* const down = right + stride;
    double* const up = down + stride;
    // Only the vectors that cover the living cells run.
    int begin = 0;
    int end = 0;
    fastRowSpan(mask + rowStart, dimX, lanes, &begin, &end);
    if (begin == end)
        return 0.0;
    for (int x = begin; x < end; ++x) {
        const long cell = rowStart + x;
        const bool in = x < dimX;
        alive[x] = in && mask[cell] ? 1.0 : 0.0;
        left[x] = in && x > 0 && mask[cell - 1] ? 1.0 : 0.0;
        right[x] = in && x + 1 < dimX && mask[cell + 1] ? 1.0 : 0.0;
        down[x] = in && y > 0 && mask[cell - dimX] ? 1.0 : 0.0;
        up[x] = in && y + 1 < pr.dimY && mask[cell + dimX] ? 1.0 : 0.0;
    }

    const V zero = hn::Zero(d);
    const V one = hn::Set(d, 1.0);
    const V infinity = hn::Set(d, std::numeric_limits<double>::infinity());
    const V range = hn::Set(d, 700.0);

    // The row of every product, padded with +0, and its logs. A vector of
    // cells is fresh (1) when its values changed since the cache's, 2 when
    // they are all +0, 0 when the cache holds its terms' values.
    // The cache holds the row's places from begin on at cacheRow[y], in
    // blocks of cachePlaces per product and per term.
    double* const conc = buffers.conc;
    const bool cached = buffers.lastX != nullptr;
    const long cacheAt = cached ? long(buffers.cacheRow[y]) : 0;
    const long places = cached ? long(buffers.cachePlaces) : 0;
    for (int p = 0; p < products; ++p) {
        double* const c = conc + long(p) * stride;
        double* const l = buffers.logs + long(p) * stride;
        unsigned char* const fresh = buffers.fresh + long(p) * stride;
        double* const previous = cached ? buffers.lastX + long(p) * places + cacheAt : nullptr;
        for (int x = begin; x < end; x += lanes) {
            const V v = loadWithin(d, fields[p], rowStart, rowStart + dimX, rowStart + x);
            hn::StoreU(v, d, c + x);
            const auto bits = hn::BitCast(du, v);
            if (previous) {
                const auto previousBits = hn::BitCast(du, hn::LoadU(d, previous + (x - begin)));
                if (hn::AllTrue(du, hn::Eq(bits, previousBits))) {
                    fresh[x] = 0;
                    continue;
                }
                hn::StoreU(v, d, previous + (x - begin));
            }
            if (hn::AllTrue(du, hn::Eq(bits, hn::Zero(du)))) {
                fresh[x] = 2;
                continue;
            }
            fresh[x] = 1;
            hn::StoreU(hn::Log(d, v), d, l + x);
        }
    }

    // Every term's Hill value; +0 gives atZero, the other arguments outside
    // the vectorised form's range take the exact formula (with the cache in
    // every cell, so that a cached value depends on its argument only;
    // without, in the living cells only).
    const double* const fixed = cached ? nullptr : alive;
    // In the program's order the terms of a regulator that share its
    // exponent follow each other: the first of them leaves x^n = exp(n log x)
    // in powers for the others.
    double* const powers = buffers.powers;
    for (int position = 0; position < pr.terms; ++position) {
        const int t = pr.order[position];
        const bool shared = pr.sharesPower[position] != 0;
        const long regulator = pr.regulator[t];
        const double* const xs = conc + regulator * stride;
        const double* const logs = buffers.logs + regulator * stride;
        const unsigned char* const fresh = buffers.fresh + regulator * stride;
        // h[x - begin] is the term's value in cell x.
        double* const h = cached ? buffers.hillCache + long(t) * places + cacheAt : buffers.hills + long(t) * stride + begin;
        const V atZero = hn::Set(d, pr.atZero[t]);
        if (pr.viaPow[t]) {
            for (int x = begin; x < end; x += lanes) {
                if (fresh[x] == 0)
                    continue;
                for (int k = x; k < x + lanes; ++k) {
                    std::uint64_t bits;
                    std::memcpy(&bits, xs + k, sizeof bits);
                    h[k - begin] = bits == 0 ? pr.atZero[t]
                         : !fixed || fixed[k] != 0.0 ? exactHill(xs[k], pr.n[t], pr.repress[t], pr.kn[t])
                                                     : 0.0;
                }
            }
            continue;
        }
        const V slope = hn::Set(d, pr.slope[t]);
        const V offset = hn::Set(d, pr.offset[t]);
        const V exponent = hn::Set(d, pr.n[t]);
        const V kn = hn::Set(d, pr.kn[t]);
        const bool repress = pr.repress[t] != 0;
        for (int x = begin; x < end; x += lanes) {
            if (fresh[x] != 1) {
                if (fresh[x] == 2)
                    hn::StoreU(atZero, d, h + (x - begin));
                continue;
            }
            const V v = hn::LoadU(d, xs + x);
            const V power = hn::Mul(slope, hn::LoadU(d, logs + x));
            const V z = hn::Add(power, offset);
            V e;
            if (shared) {
                e = hn::LoadU(d, powers + x);
            } else {
                e = hn::Exp(d, hn::Mul(exponent, hn::LoadU(d, logs + x)));
                hn::StoreU(e, d, powers + x);
            }
            const V hill = hn::Div(repress ? kn : e, hn::Add(e, kn));
            const auto isZero = hn::RebindMask(d, hn::Eq(hn::BitCast(du, v), hn::Zero(du)));
            hn::StoreU(hn::IfThenElse(isZero, atZero, hill), d, h + (x - begin));
            const auto good = hn::And(hn::And(hn::Gt(v, zero), hn::Lt(v, infinity)),
                                      hn::And(hn::Le(hn::Abs(power), range), hn::Le(hn::Abs(z), range)));
            auto special = hn::Not(hn::Or(good, isZero));
            if (fixed)
                special = hn::And(special, hn::Ne(hn::LoadU(d, fixed + x), zero));
            if (!hn::AllFalse(d, special)) {
                HWY_ALIGN double flags[maxLanes];
                hn::Store(hn::VecFromMask(d, special), d, flags);
                for (int k = 0; k < lanes; ++k) {
                    if (flags[k] != 0.0) // all bits set, a NaN
                        h[x - begin + k] = exactHill(xs[x + k], pr.n[t], pr.repress[t], pr.kn[t]);
                }
            }
        }
    }

    // Maximum over the OR terms, then minimum with each AND term, left to
    // right (a product without terms is fully on); production minus decay.
    const double* const hills = cached ? buffers.hillCache + cacheAt : buffers.hills + begin;
    const long hillStride = cached ? places : stride;
    for (int l = 0; l < products; ++l) {
        const int b = pr.termBegin[l];
        const int o = pr.orEnd[l];
        const int e = pr.termEnd[l];
        const V limit = hn::Set(d, pr.lim[l]);
        const V decay = hn::Set(d, pr.deg[l]);
        double* const rate = buffers.rates + long(l) * stride;
        const double* const c = conc + long(l) * stride;
        for (int x = begin; x < end; x += lanes) {
            V r = one;
            if (b < e) {
                r = hn::LoadU(d, hills + long(pr.linkTerm[b]) * hillStride + (x - begin));
                int t = b + 1;
                for (; t < o; ++t) {
                    const V a = hn::LoadU(d, hills + long(pr.linkTerm[t]) * hillStride + (x - begin));
                    r = hn::IfThenElse(hn::Gt(r, a), r, a);
                }
                for (; t < e; ++t) {
                    const V a = hn::LoadU(d, hills + long(pr.linkTerm[t]) * hillStride + (x - begin));
                    r = hn::IfThenElse(hn::Lt(r, a), r, a);
                }
            }
            hn::StoreU(hn::Sub(hn::Mul(limit, r), hn::Mul(hn::LoadU(d, c + x), decay)), d, rate + x);
        }
    }

    // Diffusion from the living neighbours' values before the step.
    for (int k = 0; k < pr.difCount; ++k) {
        const int i = pr.difIndex[k];
        const double* const below = diffusionRows[3 * k];
        const double* const row = diffusionRows[3 * k + 1];
        const double* const above = diffusionRows[3 * k + 2];
        const V coefficient = hn::Set(d, pr.difCoef[k]);
        double* const rate = buffers.rates + long(i) * stride;
        const double* const c = conc + long(i) * stride;
        for (int x = begin; x < end; x += lanes) {
            const V l = hn::LoadU(d, left + x);
            const V r = hn::LoadU(d, right + x);
            const V dn = hn::LoadU(d, down + x);
            const V u = hn::LoadU(d, up + x);
            V sum = hn::IfThenElseZero(hn::Ne(l, zero), loadWithin(d, row, 0, dimX, x - 1));
            sum = hn::Add(sum, hn::IfThenElseZero(hn::Ne(r, zero), loadWithin(d, row, 0, dimX, x + 1)));
            sum = hn::Add(sum, below ? hn::IfThenElseZero(hn::Ne(dn, zero), loadWithin(d, below, 0, dimX, x)) : zero);
            sum = hn::Add(sum, above ? hn::IfThenElseZero(hn::Ne(u, zero), loadWithin(d, above, 0, dimX, x)) : zero);
            const V count = hn::Add(hn::Add(hn::Add(l, r), dn), u);
            const V v = hn::LoadU(d, c + x);
            const V before = hn::LoadU(d, rate + x);
            const auto flows = hn::Or(hn::Gt(sum, zero), hn::And(hn::Gt(count, zero), hn::Gt(v, zero)));
            const V after = hn::Add(hn::Mul(hn::Sub(sum, hn::Mul(count, v)), coefficient), before);
            hn::StoreU(hn::IfThenElse(flows, after, before), d, rate + x);
        }
    }

    // Euler update of the living cells whose rate is not 0, and the largest
    // absolute rate among them.
    const V dt = hn::Set(d, pr.dt);
    const V tiny = hn::Set(d, 1e-20);
    V largest = zero;
    for (int l = 0; l < products; ++l) {
        const double* const rate = buffers.rates + long(l) * stride;
        const double* const c = conc + long(l) * stride;
        double* const f = fields[l] + rowStart;
        for (int x = begin; x < end; x += lanes) {
            const V r = hn::LoadU(d, rate + x);
            const V old = hn::LoadU(d, c + x);
            V v = hn::Add(hn::Mul(r, dt), old);
            v = hn::IfThenElse(hn::Lt(v, tiny), zero, v);
            // Not(Eq): a NaN rate is written, as "r == 0" is false for it.
            const auto write = hn::AndNot(hn::Eq(r, zero), hn::Ne(hn::LoadU(d, alive + x), zero));
            const V a = hn::Abs(r);
            largest = hn::IfThenElse(hn::And(write, hn::Gt(a, largest)), a, largest);
            const V next = hn::IfThenElse(write, v, old);
            if (x + lanes <= dimX) {
                hn::StoreU(next, d, f + x);
            } else {
                HWY_ALIGN double part[maxLanes];
                hn::Store(next, d, part);
                std::memcpy(f + x, part, sizeof(double) * size_t(std::max(0, dimX - x)));
            }
        }
    }
    HWY_ALIGN double lanesLargest[maxLanes];
    hn::Store(largest, d, lanesLargest);
    double maximum = 0.0;
    for (int k = 0; k < lanes; ++k) {
        if (lanesLargest[k] > maximum)
            maximum = lanesLargest[k];
    }
    return maximum;
}

int fastRowLanesKernel()
{
    return int(hn::Lanes(D()));
}

} // namespace HWY_NAMESPACE
} // namespace internal
} // namespace Vermalia
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace Vermalia {
namespace internal {

HWY_EXPORT(fastRowKernel);
HWY_EXPORT(fastRowLanesKernel);

int fastRowLanes()
{
    return HWY_DYNAMIC_DISPATCH(fastRowLanesKernel)();
}

void fastRowSpan(const unsigned char* maskRow, int dimX, int lanes, int* begin, int* end)
{
    int first = dimX;
    int last = -1;
    for (int x = 0; x < dimX; ++x) {
        if (maskRow[x]) {
            first = std::min(first, x);
            last = x;
        }
    }
    if (last < 0) {
        *begin = 0;
        *end = 0;
        return;
    }
    // The fewest vectors from the first living cell on, moved left where
    // they would pass the row's last whole vector (the buffers' stride).
    const int span = (last - first + lanes) / lanes * lanes;
    *end = std::min(first + span, (dimX + lanes - 1) / lanes * lanes);
    *begin = *end - span;
}

// Gives 0 for 0 or less, 32 for 1 and 64 for 33. It does not depend on the chosen target, so
// callers can size buffers without knowing it.
int fastRowStride(int dimX)
{
    // A whole number of vectors of every target, the widest 256 bytes.
    constexpr int lanes = 32;
    return (std::max(dimX, 0) + lanes - 1) / lanes * lanes;
}

long long fastRowBufferSize(int dimX, int products, int terms)
{
    return (3LL * products + terms + 6) * fastRowStride(dimX);
}

double fastRow(const FastProgram& program, double* const* fields, const double* const* diffusionRows,
               const unsigned char* mask, int y, const FastRowBuffers& buffers)
{
    return HWY_DYNAMIC_DISPATCH(fastRowKernel)(program, fields, diffusionRows, mask, y, buffers);
}

} // namespace internal
} // namespace Vermalia

#endif // HWY_ONCE
