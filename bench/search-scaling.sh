#!/bin/sh
# Evaluations per second of vermalia-search on a dataset at 1, 2, 4 and 8
# processes of one thread and at one process of 8 threads, and the efficiency
# against one process. Each run writes generations 0 and 1 of 8 demes x 4
# models; the figure is generation 1's (32 children). Also checks that every
# run wrote the same rows.
#   bench/search-scaling.sh BUILD_DIR [DATASET]     (default datasets/3D.dat)
set -e
build=${1:?give the build folder}
dataset=${2:-datasets/3D.dat}
search=$build/tools/search/vermalia-search
work=$(mktemp -d)
options="--demes 8 --deme-size 4 --migration-period 2 --generations 2 --seed 3 --json"
if [ "$(id -u)" -eq 0 ]; then
  export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
fi
run() { # name processes threads
  if [ "$2" -eq 1 ]; then
    "$search" "$dataset" --out "$work/$1.dat" --threads "$3" $options > "$work/$1.json" 2> /dev/null
  else
    mpirun --oversubscribe -np "$2" "$search" "$dataset" --out "$work/$1.dat" --threads "$3" $options \
      > "$work/$1.json" 2> /dev/null
  fi
  rate=$(tail -n 1 "$work/$1.json" | sed 's/.*"evaluationsPerSecond":\([0-9.e+-]*\).*/\1/')
  rows=$(sqlite3 "$work/$1.dat" "SELECT Id, Model, Error, Parent1, Parent2 FROM Individual; \
    SELECT * FROM GenerationIndividual" | md5sum | cut -c1-12)
  echo "$1 $2 $3 $rate $rows $(cut -d' ' -f1 /proc/loadavg)"
}
echo "run processes threads evaluations/s rows load"
{
  run p1 1 1; run p2 2 1; run p4 4 1; run p8 8 1; run t8 1 8
} | awk 'NR == 1 { base = $4 } { printf "%s %d x %d: %.3f evaluations/s, efficiency %.0f %%, rows %s, load %s\n", $1, $2, $3, $4, 100 * $4 / base / ($2 * $3), $5, $6 }'
rm -rf "$work"
