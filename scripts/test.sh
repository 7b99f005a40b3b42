#!/usr/bin/env bash
# Builds Quelvo and runs the whole test suite: installs what it needs, starts
# the PostgreSQL server the tests use, builds, runs ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/start-postgres.sh
export QUELVO_TEST_PG_HOST=${QUELVO_TEST_PG_HOST:-127.0.0.1}
export QUELVO_TEST_PG_PORT=${QUELVO_TEST_PG_PORT:-5432}
export QUELVO_TEST_PG_USER=${QUELVO_TEST_PG_USER:-quelvo_test}
export QUELVO_TEST_PG_PASSWORD=${QUELVO_TEST_PG_PASSWORD:-quelvo_test}
export QUELVO_TEST_PG_DB=${QUELVO_TEST_PG_DB:-quelvo_test}
# Outside programs some tests compare against (installed from npm).
if [ -f tests/peers/package.json ]; then
  (cd tests/peers && npm install --no-audit --no-fund --silent)
fi
build=${QUELVO_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)"
cd "$build"
ctest --output-on-failure -j"$(nproc)" --timeout 600
