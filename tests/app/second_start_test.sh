#!/usr/bin/env bash
# A second start of the window program on the same data folder hands over to
# the first and ends at once; the first goes on. The program is copied into a
# scratch folder, where it keeps its data, so the build tree stays as it is.
# Usage: second_start_test.sh TANDEMFOLD
set -uo pipefail
work="$(mktemp -d)"
first=
cleanup() {
  # The program closes on the signal and writes its settings: let it end
  # before its folder goes.
  [ -n "$first" ] && kill "$first" 2>/dev/null && wait "$first"
  rm -rf "$work"
}
trap cleanup EXIT
cp "$1" "$work/tandemfold"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"

"$work/tandemfold" 2>/dev/null &
first=$!
for _ in $(seq 50); do
  [ -e "$work/Tandemfold.lock" ] && break
  sleep 0.1
done
[ -e "$work/Tandemfold.lock" ] || { echo "the first program took no lock"; exit 1; }

timeout 10 "$work/tandemfold" 2>/dev/null
status=$?
[ $status -eq 0 ] || { echo "the second program did not end at once (status $status)"; exit 1; }
kill -0 "$first" || { echo "the first program ended"; exit 1; }
