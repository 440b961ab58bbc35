#!/bin/sh
# Prints the README table of the seven gallery models as Markdown, made by
# "vermalia-cli compare --markdown": used and all products, links and
# complexity (as the model form counts them), the error as the simulator's
# "Error" button computes it, how many of the search's experiments the model
# reproduces (its term, distance plus settling penalty, is at most 0.1) and how
# many of those the network that does nothing does not reproduce (beyond
# baseline), the same error and count on the validation experiments (search 2
# of each file, on which no search selects), and the experiments kept under
# joint noise: every parameter moved together by a log-normal factor, the mean
# over a few draws of "vermalia-cli robustness" (seed 1), and how the model was
# obtained (found by a search or designed by hand). The first row is the
# do-nothing network on the same experiments.
#
# Usage: scripts/model-table.sh [DATASETS_DIR]
#   DATASETS_DIR  folder with 3A.dat ... 8.dat (default: datasets)
#   VERMALIA_CLI  the vermalia-cli to run (default: build/tools/cli/vermalia-cli,
#                 built first when missing)
#   THREADS       threads for evaluate (default: the machine's cores)
#   DRAWS         draws of the joint noise (default 3)
#   SIGMA         the noise, the standard deviation of each factor's
#                 logarithm (default 0.1)
set -e
root="$(cd "$(dirname "$0")/.." && pwd)"
datasets="${1:-$root/datasets}"
cli="${VERMALIA_CLI:-$root/build/tools/cli/vermalia-cli}"

if [ ! -x "$cli" ]; then
    echo "Building vermalia-cli ..." >&2
    cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$root/build" --parallel "$(nproc)" --target vermalia-cli >/dev/null
fi

threads_option=""
if [ -n "$THREADS" ]; then
    threads_option="--threads=$THREADS"
fi

files=""
for name in 3A 3B 3C 3D 3E 3F 8; do
    files="$files $datasets/$name.dat"
done
# shellcheck disable=SC2086
table="$("$cli" compare $files $threads_option --markdown --robustness "${DRAWS:-3}" --sigma "${SIGMA:-0.1}")"
# The last column says how each model was obtained: 3A is the result of a
# vermalia-search run from the do-nothing network (docs/datasets.md), the
# others were designed by hand.
printf '%s\n' "$table" | awk -F'|' '
    NR == 1 { print $0 " Obtained |"; next }
    NR == 2 { print $0 "---|"; next }
    {
        name = $2; gsub(/ /, "", name)
        how = name == "3A" ? "found by vermalia-search from the do-nothing network" : "designed by hand"
        if (name ~ /^baseline/) how = "-"
        print $0 " " how " |"
    }'

