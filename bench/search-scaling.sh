#!/bin/sh
# Evaluations per second of vermalia-search on a dataset at 1, 2, 4 and 8
# processes of one thread and at one process of 8 threads, and the efficiency
# against one process. Each run writes generations 0 and 1 of 8 demes x 4
# models; the figure is generation 1's (32 children). Also checks that every
# run wrote the same rows, and the CPU the whole run took (per cent of one
# core and seconds, from /usr/bin/time: more than the work when processes
# spin while they wait).
#   bench/search-scaling.sh BUILD_DIR [DATASET]     (default datasets/3D.dat)
#   RUNS="t8 p8" bench/search-scaling.sh ...        (only some of the runs;
#                                                    efficiency needs p1 first)
set -e
build=${1:?give the build folder}
dataset=${2:-datasets/3D.dat}
search=$build/tools/search/vermalia-search
work=$(mktemp -d)
options="--demes 8 --deme-size 4 --migration-period 2 --generations 2 --seed 3 --json"
if [ "$(id -u)" -eq 0 ]; then
  export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
fi
timed="/usr/bin/time -f %e:%U:%S -o $work/time"
run() { # name processes threads
  if [ "$2" -eq 1 ]; then
    $timed "$search" "$dataset" --out "$work/$1.dat" --threads "$3" $options > "$work/$1.json" 2> /dev/null
  else
    $timed mpirun --oversubscribe -np "$2" "$search" "$dataset" --out "$work/$1.dat" --threads "$3" $options \
      > "$work/$1.json" 2> /dev/null
  fi
  cpu=$(awk -F: '{ printf "%.0f %.0f", 100 * ($2 + $3) / $1, $2 + $3 }' "$work/time")
  rate=$(tail -n 1 "$work/$1.json" | sed 's/.*"evaluationsPerSecond":\([0-9.e+-]*\).*/\1/')
  rows=$(sqlite3 "$work/$1.dat" "SELECT Id, Model, Error, Parent1, Parent2 FROM Individual; \
    SELECT * FROM GenerationIndividual" | md5sum | cut -c1-12)
  echo "$1 $2 $3 $rate $rows $(cut -d' ' -f1 /proc/loadavg) $cpu"
}
echo "run processes threads evaluations/s rows load cpu"
for name in ${RUNS:-p1 p2 p4 p8 t8}; do
  case $name in
    p*) run "$name" "${name#p}" 1 ;;
    t*) run "$name" 1 "${name#t}" ;;
  esac
done | awk 'NR == 1 && $1 == "p1" { base = $4 }
  { printf "%s %d x %d: %.3f evaluations/s, efficiency %s, rows %s, load %s, CPU %s %% (%s s)\n", $1, $2, $3, $4,
           base ? sprintf("%.0f %%", 100 * $4 / base / ($2 * $3)) : "-", $5, $6, $7, $8 }'
rm -rf "$work"
