#!/usr/bin/env bash
# The build holds the layering: an include of a module's internal header, or
# of a module the source does not link, fails to build; the right one builds.
set -uo pipefail
build() { cmake --build "$SXT_BUILD" --target "$1" 2>&1; }
fail=0
expect_refused() {  # target, header that must be missing
  local out
  if out=$(build "$1"); then
    echo "FAIL: $1 built" >&2; fail=1
  elif ! grep -q "$2: No such file or directory" <<<"$out"; then
    printf 'FAIL: %s failed for another reason:\n%s\n' "$1" "$out" >&2; fail=1
  fi
}
expect_refused layering_bad_internal storage/files_internal.h
expect_refused layering_bad_upward formats/formats.h
if ! out=$(build layering_good); then
  printf 'FAIL: layering_good did not build:\n%s\n' "$out" >&2; fail=1
fi
exit $fail
