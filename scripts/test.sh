#!/bin/sh
# Installs what is missing, builds everything and runs every test.
# With --sanitize the tests are built with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/ instead; with --headless the
# build without the window and its GUI libraries goes to build-headless/.
set -e
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
dir=build; flags=""
if [ "$1" = "--sanitize" ]; then dir=build-asan; flags="-DVERMALIA_SANITIZE=ON -DVERMALIA_BUILD_BENCH=OFF"; shift; fi
if [ "$1" = "--tsan" ]; then dir=build-tsan; flags="-DVERMALIA_TSAN=ON -DVERMALIA_BUILD_BENCH=OFF"; shift; fi
if [ "$1" = "--headless" ]; then dir=build-headless; flags="-DVERMALIA_GUI=OFF"; shift; fi
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo $flags
cmake --build "$dir" --parallel "$(nproc)"
cd "$dir" && ctest --output-on-failure --parallel "$(nproc)" "$@"
