#!/bin/sh
# Prints the README table of the seven gallery models as Markdown: used and
# all products, links and complexity (as the model form counts them), the
# error as the simulator's "Error" button computes it, and how many of the
# search's experiments the model reproduces (its term, distance plus settling
# penalty, is at most 0.1), and how many of those the network that does
# nothing does not reproduce (beyond baseline). The first row is that
# do-nothing network on the same experiments.
#
# Usage: scripts/model-table.sh [DATASETS_DIR]
#   DATASETS_DIR  folder with 3A.dat ... 8.dat (default: datasets)
#   VERMALIA_CLI  the vermalia-cli to run (default: build/tools/cli/vermalia-cli,
#                 built first when missing)
#   THREADS       threads for evaluate (default: the machine's cores)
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

# "Prod: 4 (5)" -> "4/5"
count() {
    sed -n "s/^$1: \([0-9]*\) (\([0-9]*\))\$/\1\/\2/p"
}

echo "| Model | Products (used/all) | Links (used/all) | Complexity (used/all) | Error | Reproduced experiments | Reproduced beyond baseline |"
echo "|---|---|---|---|---|---|---|"
# Rows "experiment": column 7 says whether the model reproduces the term,
# column 8 is the do-nothing network's term.
reproduced() {
    awk -F '\t' '$1 == "experiment" && $7 == "yes" { n++ } END { print n + 0 }'
}
beyond() {
    awk -F '\t' '$1 == "experiment" && $7 == "yes" && $8 > 0.1 { n++ } END { print n + 0 }'
}
first=1
for name in 3A 3B 3C 3D 3E 3F 8; do
    file="$datasets/$name.dat"
    info="$("$cli" info "$file")"
    experiments="$(printf '%s\n' "$info" | sed -n 's/^experiments: \([0-9]*\)$/\1/p')"
    # shellcheck disable=SC2086
    evaluation="$("$cli" evaluate "$file" $threads_option)"
    if [ "$first" = 1 ]; then
        # The baseline row: the do-nothing network's terms on the first file.
        printf '%s\n' "$evaluation" | awk -F '\t' -v n="$experiments" '
            $1 == "experiment" || $1 == "morphology" { sum += $8; terms++; if ($1 == "experiment" && $8 <= 0.1) r++ }
            END { printf "| baseline (does nothing) | -/4 | -/0 | -/4 | %.6g | %d/%d | 0/%d |\n", sum / terms, r, n, n }'
        first=0
    fi
    products="$(printf '%s\n' "$info" | count Prod)"
    links="$(printf '%s\n' "$info" | count Links)"
    complexity="$(printf '%s\n' "$info" | count Complex)"
    error="$(printf '%s\n' "$evaluation" | sed -n 's/^error: //p')"
    printf '| %s | %s | %s | %s | %s | %s/%s | %s/%s |\n' "$name" "$products" "$links" "$complexity" \
        "$(awk -v e="$error" 'BEGIN { printf "%.6g", e }')" \
        "$(printf '%s\n' "$evaluation" | reproduced)" "$experiments" \
        "$(printf '%s\n' "$evaluation" | beyond)" "$experiments"
done
