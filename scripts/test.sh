#!/usr/bin/env bash
# Runs every test suite after `make build`; exits non-zero when any suite fails.
set -uo pipefail
cd "$(dirname "$0")/.."

# The desktop application keeps API keys in the Secret Service. Its tests run on a private
# session bus with an unlocked GNOME Keyring whose files live in a temporary HOME, so they
# neither need nor touch the user's keyring. `scripts/test.sh --with-keyring CMD...` runs
# one command that way (for example a single end-to-end test file).
with_keyring() {
  local home rc
  home=$(mktemp -d) || return 1
  HOME=$home dbus-run-session -- bash -c \
    'echo -n test | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec "$@"' keyring "$@"
  rc=$?
  rm -rf "$home"
  return $rc
}
if [[ ${1:-} == --with-keyring ]]; then
  shift
  with_keyring "$@"
  exit
fi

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
stage "desktop application end to end" with_keyring node --test --test-concurrency=1 --test-timeout=300000 tests/e2e/app/

if ((${#failed[@]})); then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all tests passed"
