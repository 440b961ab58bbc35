#!/bin/sh
# A model search from the network that does nothing, on the training
# experiments of datasets/8.dat, stopped after MINUTES with SIGUSR1 (a job
# started in the background ignores SIGINT); the search ends after a written
# generation. Then the best error, complexity and reproduced experiments at
# 5, 15, 30, 60 and 120 minutes.
#   bench/search-from-nothing.sh BUILD_DIR OUT_FOLDER [MINUTES] [THREADS]
# (defaults: 120 minutes, the CPUs this process may use)
set -e
build=${1:?give the build folder}
folder=${2:?give a folder for the run}
minutes=${3:-120}
threads=${4:-$(nproc)}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$folder"
cp "$here/../datasets/8.dat" "$folder/in.dat"
"$build/tools/search/vermalia-search" "$folder/in.dat" --out "$folder/scratch.dat" \
  --start "(0 -1 0 0 0|1 -2 0 0 0|2 -3 0 0 0|3 0 0 0 0*)" --fast --threads "$threads" \
  --demes 8 --deme-size 12 --migration-period 5 --generations 100000 --seed 2027 --json \
  > "$folder/scratch.jsonl" 2> "$folder/scratch.err" &
search=$!
sleep $((minutes * 60))
kill -USR1 "$search"
wait "$search" || true
python3 "$here/search-progress.py" "$folder/scratch.jsonl"
