#!/usr/bin/env python3
"""How robust a model is: every parameter moved by a factor, one at a time.

For each nonzero parameter of the model (a product's ini when it is a
concentration, lim, deg and dif; a link's dc and hc) the model is evaluated
with that one parameter multiplied by 1 - STEP and by 1 + STEP, and the
experiments it then no longer reproduces (term, distance plus settling
penalty, above 0.1) are counted. Prints a Markdown table of every move that
loses anything, then a summary line per count of lost experiments.

Usage:
  PYTHONPATH=build/python python3 scripts/robustness.py DATASET [--model-file F]
      [--step 0.02] [--jobs N] [--fast]

Each evaluation runs on one thread; --jobs evaluations run at once (default:
the machine's cores). With --fast the evaluator's fast mode is used (within
1e-9 of the exact error).
"""
import argparse
import concurrent.futures
import os
import sys

import vermalia

LIMIT = 0.1


def model_text(products, links):
    prods = "|".join(f"{p['id']} {p['ini']:g} {p['lim']:g} {p['deg']:g} {p['dif']:g}" for p in products)
    arrows = "|".join(f"{l['regulator']} {l['target']} {l['dc']:g} {l['hc']:g} {int(l['and'])}" for l in links)
    return f"({prods}*{arrows})"


def parameters(model):
    """(label, kind, index, key) of every parameter that a factor can move."""
    out = []
    for i, p in enumerate(model.products):
        for key in ("ini", "lim", "deg", "dif"):
            value = p[key]
            if value == 0 or (key == "ini" and value < 0):
                continue  # a negative ini names a field, not a concentration
            out.append((f"product {p['id']} {key}", "product", i, key))
    for i, l in enumerate(model.links):
        for key in ("dc", "hc"):
            if l[key] != 0:
                out.append((f"link {l['regulator']}->{l['target']} #{i} {key}", "link", i, key))
    return out


def reproduced(report):
    return {t["name"] for t in report["terms"] if t["distance"] + t["penalty"] <= LIMIT}


def moved(model, kind, index, key, factor):
    products = [dict(p) for p in model.products]
    links = [dict(l) for l in model.links]
    target = products[index] if kind == "product" else links[index]
    target[key] = target[key] * factor
    return model_text(products, links)


def evaluate(args):
    path, text, fast = args
    return vermalia.evaluate(vermalia.Dataset(path), vermalia.Model(text), threads=1, fast=fast)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("dataset")
    parser.add_argument("--model-file", help="the model text to test (default: Individual 1's)")
    parser.add_argument("--step", type=float, default=0.02)
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--fast", action="store_true")
    options = parser.parse_args()

    dataset = vermalia.Dataset(options.dataset)
    if options.model_file:
        with open(options.model_file, encoding="utf-8") as file:
            model = vermalia.Model(file.read().strip())
    else:
        model = dataset.model
    base = reproduced(vermalia.evaluate(dataset, model, fast=options.fast))
    params = parameters(model)
    moves = [(p, factor) for p in params for factor in (1 - options.step, 1 + options.step)]
    jobs = [(options.dataset, moved(model, p[1], p[2], p[3], factor), options.fast) for p, factor in moves]

    print(f"{len(base)} of {len(dataset.experiments) + 1} terms reproduced; "
          f"{len(params)} parameters, each moved by x{1 - options.step:g} and x{1 + options.step:g}")
    print()
    print("| Parameter | Factor | Lost | Experiments lost |")
    print("|---|---:|---:|---|", flush=True)
    lost_by_move = []
    with concurrent.futures.ProcessPoolExecutor(options.jobs) as pool:
        for (p, factor), report in zip(moves, pool.map(evaluate, jobs)):
            lost = sorted(base - reproduced(report))
            lost_by_move.append((p[0], factor, lost))
            if lost:
                print(f"| {p[0]} | {factor:g} | {len(lost)} | {', '.join(lost)} |", flush=True)
    print()
    counts = {}
    for label, factor, lost in lost_by_move:
        counts[len(lost)] = counts.get(len(lost), 0) + 1
    worst = {}
    for label, factor, lost in lost_by_move:
        worst[label] = max(worst.get(label, 0), len(lost))
    for n in sorted(counts):
        print(f"moves losing {n}: {counts[n]}")
    print(f"parameters losing more than one in either direction: {sum(v > 1 for v in worst.values())}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
