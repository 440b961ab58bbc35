#!/usr/bin/python3
"""The network step re-stated in numpy, timed side by side with SimNetwork::step.

    build/bench/bench_step --write-state settled.txt            # settled wild type of datasets/8.dat
    build/bench/bench_step --write-state random.txt --random    # same model and grid, random start
    taskset -c 3 /usr/bin/python3 bench/numpy_step.py settled.txt build/bench/bench_step [--steps 100]

Both sides start from the same state file, run the same number of steps on
one core and print the time per living cell per step; the script checks that
both end in the same fields (within 1e-9 relative) and prints the ratios.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")
os.environ.setdefault("OMP_NUM_THREADS", "1")
import numpy as np  # noqa: E402


def read_state(path):
    with open(path) as f:
        dt, dim_x, dim_y, products = f.readline().split()
        dt, dim_x, dim_y, products = float(dt), int(dim_x), int(dim_y), int(products)
        params = np.array([[float(v) for v in f.readline().split()] for _ in range(products)])
        count = int(f.readline().split()[1])
        links = [f.readline().split() for _ in range(count)]
        links = [(int(t), int(r), float(dc), float(hc), int(a)) for t, r, dc, hc, a in links]
        mask = np.array(f.readline().split(), dtype=np.int64)
        fields = np.array([[float(v) for v in f.readline().split()] for _ in range(products)])
    return dt, dim_x, dim_y, params, links, mask, fields


class NumpyStep:
    """One explicit Euler step of the living cells, as SimNetwork::step does it."""

    def __init__(self, dt, dim_x, dim_y, params, links, mask):
        self.dt = dt
        self.lim, self.deg, self.dif = params[:, 0], params[:, 1], params[:, 2]
        self.products = len(params)
        self.living = np.flatnonzero(mask)
        alive = mask.astype(bool)
        x = self.living % dim_x
        y = self.living // dim_x
        # The four neighbours (left, right, down, up) of every living cell, and
        # whether each is inside the grid and alive.
        neighbours, open_ = [], []
        for dx, dy in ((-1, 0), (1, 0), (0, -1), (0, 1)):
            nx, ny = x + dx, y + dy
            inside = (nx >= 0) & (nx < dim_x) & (ny >= 0) & (ny < dim_y)
            index = np.where(inside, nx + ny * dim_x, 0)
            neighbours.append(index)
            open_.append(inside & alive[index])
        self.neighbours = neighbours
        self.open = np.array(open_, dtype=float)
        self.count = self.open.sum(axis=0)
        self.diffusing = [i for i in range(self.products) if self.dif[i] > 0]
        # Per product: its OR links, then its AND links, in link order.
        self.program = []
        for i in range(self.products):
            mine = [link for link in links if link[0] == i]
            ordered = [link for link in mine if not link[4]] + [link for link in mine if link[4]]
            self.program.append([(r, abs(hc), dc ** abs(hc), hc < 0, a) for _, r, dc, hc, a in ordered])

    def step(self, fields):
        conc = fields[:, self.living]
        rate = np.empty_like(conc)
        for i, terms in enumerate(self.program):
            f = None
            for regulator, n, kn, repress, is_and in terms:
                y = np.power(conc[regulator], n)
                h = kn / (y + kn) if repress else y / (y + kn)
                if f is None:
                    f = h
                elif is_and:
                    f = np.where(f < h, f, h)
                else:
                    f = np.where(f > h, f, h)
            rate[i] = 1.0 if f is None else f
        rate = self.lim[:, None] * rate - conc * self.deg[:, None]
        for i in self.diffusing:
            snapshot = fields[i]
            c = sum(snapshot[index] * is_open for index, is_open in zip(self.neighbours, self.open))
            flows = (c > 0) | ((self.count > 0) & (conc[i] > 0))
            rate[i] = np.where(flows, (c - self.count * conc[i]) * self.dif[i] + rate[i], rate[i])
        value = rate * self.dt + conc
        value[value < 1e-20] = 0.0
        changed = rate != 0
        out = fields[:, self.living]
        out[changed] = value[changed]
        fields[:, self.living] = out
        return np.abs(rate[changed]).max(initial=0.0)


def run_cpp(bench_step, state, steps, fast, scratch):
    """bench_step's steps from the state file: ns per cell-step and the fields at the end."""
    out = os.path.join(scratch, "fast.txt" if fast else "exact.txt")
    command = [bench_step, "--time-state", state, str(steps), "--out", out]
    if fast:
        command.append("--fast")
    line = subprocess.run(command, check=True, capture_output=True, text=True).stdout.strip()
    return float(line.split()[0]), np.array([[float(v) for v in row.split()] for row in open(out)])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("state")
    parser.add_argument("bench_step", help="path of the bench_step program")
    parser.add_argument("--steps", type=int, default=100)
    args = parser.parse_args()

    dt, dim_x, dim_y, params, links, mask, fields = read_state(args.state)
    stepper = NumpyStep(dt, dim_x, dim_y, params, links, mask)
    start = time.perf_counter()
    for _ in range(args.steps):
        stepper.step(fields)
    seconds = time.perf_counter() - start
    cells = len(stepper.living)
    numpy_ns = seconds * 1e9 / cells / args.steps
    print(f"numpy: {numpy_ns:.1f} ns per cell-step ({cells} living cells, {args.steps} steps)")

    with tempfile.TemporaryDirectory() as scratch:
        for fast in (False, True):
            cpp_ns, cpp = run_cpp(args.bench_step, args.state, args.steps, fast, scratch)
            scale = np.abs(fields).max(axis=1, keepdims=True)
            scale[scale == 0] = 1.0
            difference = float(np.max(np.abs(cpp - fields) / scale))
            mode = "fast" if fast else "exact"
            print(f"C++ {mode}: {cpp_ns:.1f} ns per cell-step, numpy / C++ = {numpy_ns / cpp_ns:.2f}, "
                  f"largest field difference {difference:.1e} of the field's maximum")
            if not difference <= 1e-9:
                print("the two steps disagree", file=sys.stderr)
                return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
