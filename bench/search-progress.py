#!/usr/bin/env python3
"""The best error of a vermalia-search run by elapsed time, from its --json lines.

    python3 bench/search-progress.py RUN.jsonl [MINUTES ...]   (default 5 15 30 60 120)

Prints, for each mark, the last generation written at or before that many minutes
after the first line's clock time minus its seconds (the start of generation 0),
with its best error, complexity and reproduced experiments, as a Markdown table.
"""

import datetime
import json
import sys


def clock(line):
    return datetime.datetime.strptime(line["time"], "%Y-%m-%dT%H:%M:%SZ")


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8") as stream:
        lines = [json.loads(text) for text in stream if text.strip()]
    if not lines:
        print("no generation lines in " + argv[1], file=sys.stderr)
        return 1
    marks = [float(m) for m in argv[2:]] or [5, 15, 30, 60, 120]
    start = clock(lines[0]) - datetime.timedelta(seconds=lines[0].get("seconds", 0))
    print("| after | generation | best error | complexity | reproduced |")
    print("|---|---|---|---|---|")
    for mark in marks:
        limit = start + datetime.timedelta(minutes=mark)
        seen = [line for line in lines if clock(line) <= limit]
        if not seen or clock(lines[-1]) < limit - datetime.timedelta(minutes=1):
            print("| %g min | not reached | | | |" % mark)
            continue
        last = seen[-1]
        print("| %g min | %d | %.6f | %d | %d of %d |" % (mark, last["generation"], last["bestError"],
              last["bestComplexity"], last["reproduced"], last["experiments"]))
    last = lines[-1]
    minutes = (clock(last) - start).total_seconds() / 60
    print("| %.0f min (last line) | %d | %.6f | %d | %d of %d |" % (minutes, last["generation"], last["bestError"],
          last["bestComplexity"], last["reproduced"], last["experiments"]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
