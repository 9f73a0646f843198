#!/usr/bin/env bash
# Builds the native preset (installing what is missing) and runs propwin on the embedded sample
# movie: every panel's properties, as the properties window reads them. Arguments go to propwin.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -eq 0 ]; then scripts/install-deps.sh; else sudo scripts/install-deps.sh; fi
cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc)" --target propwin >/dev/null
exec build/native/bin/propwin "$@"
