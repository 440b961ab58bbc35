#!/usr/bin/env python3
"""Moves each numeric parameter of a dataset's model by -2 % and +2 % and
counts, per move, how many experiments that were reproduced (distance plus
penalty at most 0.1) are lost. Prints a Markdown table.

Usage: scripts/robustness.py DATASET [--cli PATH] [--jobs N] [--only LIST]
  --only LIST  comma-separated parameter names to move (as printed, e.g.
               "link 15->22 threshold"); default: every parameter
Parameters: per product its limit, degradation and diffusion; per link its
dissociation constant (threshold) and its Hill coefficient; zeros are skipped.
Each evaluation runs on one thread in fast mode and --jobs evaluations run at
once (default 6)."""
import argparse
import concurrent.futures
import json
import re
import subprocess
import sys


def evaluate(cli, dataset, model):
    args = [cli, "evaluate", dataset, "--threads", "1", "--fast", "--json"]
    if model is not None:
        args += ["--model", model]
    out = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    terms = json.loads(out)["terms"]
    return {t["name"] for t in terms if t["kind"] == "experiment" and t["reproduced"]}


def parameters(text):
    """Yields (name, products, links, part, field) for every numeric parameter."""
    body = text.strip()[1:-1]
    products_text, links_text = body.split("*")
    products = [p.split() for p in products_text.split("|") if p.strip()]
    links = [l.split() for l in links_text.split("|") if l.strip()]
    found = []
    for k, p in enumerate(products):
        for field, what in ((2, "limit"), (3, "degradation"), (4, "diffusion")):
            if float(p[field]) != 0.0:
                found.append(("product %s %s" % (p[0], what), "p", k, field))
    for k, l in enumerate(links):
        for field, what in ((2, "threshold"), (3, "Hill coefficient")):
            if float(l[field]) != 0.0:
                found.append(("link %s->%s %s" % (l[0], l[1], what), "l", k, field))
    return products, links, found


def moved(products, links, part, index, field, factor):
    products = [list(p) for p in products]
    links = [list(l) for l in links]
    row = (products if part == "p" else links)[index]
    row[field] = repr(float(row[field]) * factor)
    return "(" + "|".join(" ".join(p) for p in products) + "*" + "|".join(" ".join(l) for l in links) + ")"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("dataset")
    parser.add_argument("--cli", default="build/tools/cli/vermalia-cli")
    parser.add_argument("--jobs", type=int, default=6)
    parser.add_argument("--only", default="")
    options = parser.parse_args()

    info = subprocess.run([options.cli, "info", options.dataset], check=True, capture_output=True, text=True).stdout
    text = re.search(r"^model: (.*)$", info, re.M).group(1)
    products, links, found = parameters(text)
    if options.only:
        wanted = {w.strip() for w in options.only.split(",")}
        found = [f for f in found if f[0] in wanted]
    base = evaluate(options.cli, options.dataset, None)
    print("Reproduced unmoved: %d experiments." % len(base))
    print()
    print("| Parameter | Value | Lost at -2 % | Lost at +2 % |")
    print("|---|---|---|---|")
    with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
        jobs = []
        for name, part, index, field in found:
            value = (products if part == "p" else links)[index][field]
            down = pool.submit(evaluate, options.cli, options.dataset, moved(products, links, part, index, field, 0.98))
            up = pool.submit(evaluate, options.cli, options.dataset, moved(products, links, part, index, field, 1.02))
            jobs.append((name, value, down, up))
        worst = 0
        for name, value, down, up in jobs:
            lost_down = sorted(base - down.result())
            lost_up = sorted(base - up.result())
            worst = max(worst, len(lost_down), len(lost_up))
            describe = lambda lost: "%d%s" % (len(lost), (" (" + "; ".join(lost) + ")") if lost else "")
            print("| %s | %s | %s | %s |" % (name, value, describe(lost_down), describe(lost_up)))
            sys.stdout.flush()
    print()
    print("Most experiments lost by one move: %d." % worst)


if __name__ == "__main__":
    main()
