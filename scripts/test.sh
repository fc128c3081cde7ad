#!/usr/bin/env bash
# Runs every test suite after `make build`; exits non-zero when any suite fails.
set -uo pipefail
cd "$(dirname "$0")/.."

failed=()
stage() {
  local name=$1; shift
  echo "=== $name"
  if "$@"; then echo "=== $name: ok"; else echo "=== $name: FAILED"; failed+=("$name"); fi
}

stage "style checks" bash scripts/lint.sh
stage "core unit tests" ctest --test-dir build/host --output-on-failure
stage "core unit tests (ASan+UBSan)" env ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build/host-asan --output-on-failure
stage "fuzz smoke runs" ctest --test-dir build/host-fuzz -L fuzz --output-on-failure
stage "page unit tests" node --test tests/unit/
# A hung test fails its file instead of holding the run.
stage "standalone page in Chromium" node --test --test-concurrency=1 --test-timeout=180000 tests/e2e/page/
stage "desktop application end to end" node --test --test-concurrency=1 --test-timeout=300000 tests/e2e/app/

if ((${#failed[@]})); then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all tests passed"
