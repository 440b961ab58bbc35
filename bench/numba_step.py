#!/usr/bin/python3
"""The network step compiled with Numba, timed side by side with SimNetwork::step.

    build/bench/bench_step --write-state settled.txt            # settled wild type of datasets/8.dat
    build/bench/bench_step --write-state random.txt --random    # same model and grid, random start
    taskset -c 3 /usr/bin/python3 bench/numba_step.py settled.txt build/bench/bench_step [--steps 100]
    taskset -c 0-7 /usr/bin/python3 bench/numba_step.py settled.txt build/bench/bench_step --threads 8

Two Numba kernels of one loop over the living cells: "plain" (@njit, the
same operations in the same order as exact mode, so the same bits) and
"parallel" (@njit(parallel=True, fastmath=True), the cells split over
--threads threads). Both run the same number of steps from the state file
(compiled beforehand, outside the time); the C++ exact and fast steps run on
the same state, and the script prints each time per living cell per step,
the ratios and the largest difference of each kernel's fields from exact
mode's (of each field's maximum; "bit-identical" when there is none). It
fails when a difference passes 1e-9.
"""

import argparse
import os
import sys
import tempfile
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from numpy_step import NumpyStep, read_state, run_cpp  # noqa: E402

# The parallel kernel's OpenMP threads sleep between steps instead of
# spinning: spinning threads hold cores that a shared machine's other
# processes, and the threads still at work, need.
os.environ.setdefault("OMP_WAIT_POLICY", "passive")

try:
    import numba
except ImportError:  # pragma: no cover - the bench needs python3-numba
    print("Numba is not installed (Debian: python3-numba)", file=sys.stderr)
    sys.exit(2)


def cell_rates(l_begin, l_end, fields, snapshot, cell, j, begin, or_end, end, regulator, n, kn, repress,
               lim, deg, diffusing, dif, neighbours, open_, count, rate):
    """Rates of the products l_begin .. l_end of living cell j (grid cell `cell`) into rate[:, j]."""
    for l in range(l_begin, l_end):
        r = 1.0
        for t in range(begin[l], end[l]):
            y = fields[regulator[t], cell] ** n[t]
            h = kn[t] / (y + kn[t]) if repress[t] else y / (y + kn[t])
            if t == begin[l]:
                r = h
            elif t < or_end[l]:
                r = r if r > h else h
            else:
                r = r if r < h else h
        rate[l, j] = lim[l] * r - fields[l, cell] * deg[l]
    for d in range(len(diffusing)):
        i = diffusing[d]
        c = 0.0
        for k in range(4):
            if open_[k, j]:
                c += snapshot[d, neighbours[k, j]]
        v = fields[i, cell]
        if c > 0 or (count[j] > 0 and v > 0):
            rate[i, j] = (c - count[j] * v) * dif[d] + rate[i, j]


def update(fields, cell, j, rate, dt):
    """Euler update of cell j's products whose rate is not 0; their largest absolute rate."""
    largest = 0.0
    for l in range(rate.shape[0]):
        r = rate[l, j]
        if r == 0.0:
            continue
        v = r * dt + fields[l, cell]
        fields[l, cell] = 0.0 if v < 1e-20 else v
        a = abs(r)
        if a > largest:
            largest = a
    return largest


def make_kernels():
    rates_plain = numba.njit(cache=False)(cell_rates)
    update_plain = numba.njit(cache=False)(update)
    rates_fast = numba.njit(fastmath=True)(cell_rates)
    update_fast = numba.njit(fastmath=True)(update)

    @numba.njit
    def step_plain(fields, snapshot, living, program, products, dt, rate):
        begin, or_end, end, regulator, n, kn, repress, lim, deg, diffusing, dif, neighbours, open_, count = program
        for d in range(len(diffusing)):
            snapshot[d, :] = fields[diffusing[d], :]
        for j in range(len(living)):
            rates_plain(0, products, fields, snapshot, living[j], j, begin, or_end, end, regulator, n, kn, repress,
                        lim, deg, diffusing, dif, neighbours, open_, count, rate)
        largest = 0.0
        for j in range(len(living)):
            a = update_plain(fields, living[j], j, rate, dt)
            if a > largest:
                largest = a
        return largest

    @numba.njit(parallel=True, fastmath=True)
    def step_parallel(fields, snapshot, living, program, products, dt, rate):
        begin, or_end, end, regulator, n, kn, repress, lim, deg, diffusing, dif, neighbours, open_, count = program
        for d in numba.prange(len(diffusing)):
            snapshot[d, :] = fields[diffusing[d], :]
        cells = len(living)
        largest = np.zeros(cells)
        for j in numba.prange(cells):
            rates_fast(0, products, fields, snapshot, living[j], j, begin, or_end, end, regulator, n, kn, repress,
                       lim, deg, diffusing, dif, neighbours, open_, count, rate)
            largest[j] = update_fast(fields, living[j], j, rate, dt)
        return largest.max() if cells else 0.0

    return step_plain, step_parallel


def program_of(stepper):
    """NumpyStep's program as flat arrays for the kernels."""
    begin, or_end, end = [], [], []
    regulator, n, kn, repress = [], [], [], []
    for terms in stepper.program:
        begin.append(len(regulator))
        ors = [term for term in terms if not term[4]]
        for r, power, k, rep, _ in terms:
            regulator.append(r)
            n.append(power)
            kn.append(k)
            repress.append(rep)
        or_end.append(begin[-1] + len(ors))
        end.append(len(regulator))
    diffusing = np.array(stepper.diffusing, dtype=np.int64)
    return (np.array(begin, dtype=np.int64), np.array(or_end, dtype=np.int64), np.array(end, dtype=np.int64),
            np.array(regulator, dtype=np.int64), np.array(n, dtype=float), np.array(kn, dtype=float),
            np.array(repress, dtype=np.bool_), stepper.lim.copy(), stepper.deg.copy(), diffusing,
            stepper.dif[diffusing].copy(), np.array(stepper.neighbours, dtype=np.int64),
            stepper.open.astype(np.bool_), stepper.count.copy())


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("state")
    parser.add_argument("bench_step", help="path of the bench_step program")
    parser.add_argument("--steps", type=int, default=100)
    parser.add_argument("--threads", type=int, default=1, help="threads of the parallel kernel")
    args = parser.parse_args()

    dt, dim_x, dim_y, params, links, mask, start = read_state(args.state)
    stepper = NumpyStep(dt, dim_x, dim_y, params, links, mask)
    program = program_of(stepper)
    living = stepper.living.astype(np.int64)
    products = len(params)
    numba.set_num_threads(max(1, min(args.threads, numba.config.NUMBA_NUM_THREADS)))
    step_plain, step_parallel = make_kernels()

    results = {}
    times = {}
    for name, kernel in (("plain", step_plain), ("parallel", step_parallel)):
        snapshot = np.empty((len(program[9]), start.shape[1]))
        rate = np.empty((products, len(living)))
        kernel(start.copy(), snapshot, living, program, products, dt, rate)  # compiles
        fields = start.copy()
        begin = time.perf_counter()
        for _ in range(args.steps):
            kernel(fields, snapshot, living, program, products, dt, rate)
        times[name] = (time.perf_counter() - begin) * 1e9 / len(living) / args.steps
        results[name] = fields
    print(f"{len(living)} living cells, {products} products, {args.steps} steps, "
          f"parallel kernel on {numba.get_num_threads()} threads")

    failed = False
    with tempfile.TemporaryDirectory() as scratch:
        cpp = {}
        cpp["exact"], exact = run_cpp(args.bench_step, args.state, args.steps, False, scratch)
        cpp["fast"], _ = run_cpp(args.bench_step, args.state, args.steps, True, scratch)
        print(f"C++ exact: {cpp['exact']:.1f} ns per cell-step, C++ fast: {cpp['fast']:.1f} ns (one thread each)")
        scale = np.abs(exact).max(axis=1, keepdims=True)
        scale[scale == 0] = 1.0
        for name in ("plain", "parallel"):
            fields = results[name]
            if np.array_equal(fields.view(np.uint64), exact.view(np.uint64)):
                agreement = "bit-identical to exact mode"
            else:
                difference = float(np.max(np.abs(fields - exact) / scale))
                agreement = f"largest field difference from exact mode {difference:.1e} of the field's maximum"
                failed = failed or not difference <= 1e-9
            print(f"Numba {name}: {times[name]:.1f} ns per cell-step, {name} / C++ exact = "
                  f"{times[name] / cpp['exact']:.2f}, / C++ fast = {times[name] / cpp['fast']:.2f}; {agreement}")
    if failed:
        print("the steps disagree", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
