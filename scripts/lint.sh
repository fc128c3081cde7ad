#!/usr/bin/env bash
# Style checks: the C++ sources against the committed clang-format style, then ESLint over
# the page, tests, tools and benchmarks. Both always run; exits non-zero on any finding.
# Needs no network: clang-format from apt, ESLint from node_modules (`make setup`).
set -uo pipefail
cd "$(dirname "$0")/.."

STYLE=host/.clang-format
failed=()

check_cxx() {
  if ! command -v clang-format >/dev/null 2>&1; then
    echo "lint: clang-format is not installed (run make setup)"
    return 1
  fi
  local files=()
  mapfile -t files < <(find host -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
  if ((${#files[@]} == 0)); then
    echo "lint: no C++ sources found under host/"
    return 1
  fi
  local out
  if out=$(clang-format --style="file:$STYLE" --dry-run --Werror "${files[@]}" 2>&1); then
    echo "clang-format: ${#files[@]} files match $STYLE"
    return 0
  fi
  # One line per place that differs: file:line:col.
  local places
  places=$(grep -E '^[^ ].*:[0-9]+:[0-9]+: (error|warning):' <<<"$out" | cut -d: -f1-3)
  if [[ -z $places ]]; then
    # Not a formatting difference (an unreadable file, a bad style file): show it all.
    echo "$out"
    echo "clang-format: failed"
    return 1
  fi
  echo "$places" | sed 's/$/: not formatted as the committed style/'
  local nplaces nfiles
  nplaces=$(wc -l <<<"$places")
  nfiles=$(cut -d: -f1 <<<"$places" | sort -u | wc -l)
  echo "clang-format: $nplaces places in $nfiles of ${#files[@]} files differ from $STYLE"
  echo "  see one file's changes:  clang-format --style=file:$STYLE FILE | diff FILE -"
  echo "  rewrite it:              clang-format --style=file:$STYLE -i FILE"
  return 1
}

check_js() {
  local eslint=node_modules/.bin/eslint
  if [[ ! -x $eslint ]]; then
    echo "lint: $eslint is missing (run make setup)"
    return 1
  fi
  if "$eslint" --max-warnings=0 .; then
    echo "eslint: no findings"
    return 0
  fi
  return 1
}

echo "--- clang-format (C++ under host/)"
check_cxx || failed+=("clang-format")
echo "--- eslint (src, tests, tools, bench)"
check_js || failed+=("eslint")

if ((${#failed[@]})); then
  echo "lint: findings from ${failed[*]}"
  exit 1
fi
echo "lint: clean"
