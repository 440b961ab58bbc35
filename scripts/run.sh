#!/bin/sh
# Installs what is missing, builds, and starts the gallery from the
# repository root (the program reads datasets/ from its working directory).
set -e
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$(nproc)" --target vermalia
exec ./build/app/vermalia "$@"
