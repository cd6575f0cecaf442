#!/usr/bin/env bash
# The scheduling examples under docs/examples must load in systemd without a
# warning, with the program's path set to the built tandemfold-cli and a
# stand-in for the backup disk's mount.
# Usage: verify_scheduling_examples.sh EXAMPLES_FOLDER TANDEMFOLD_CLI
set -uo pipefail
examples="$1" cli="$2"
skip=77
command -v systemd-analyze >/dev/null || { echo "SKIP: systemd-analyze is missing"; exit $skip; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$examples"/*.service "$examples"/*.timer "$work"/
sed -i "s|/usr/bin/tandemfold-cli|$cli|" "$work"/*.service
printf '[Mount]\nWhat=/dev/disk/by-label/Backup\nWhere=/media/ann/Backup\n' >"$work/media-ann-Backup.mount"
# Some containers have no systemd to ask; tell that apart from a bad unit.
if ! systemd-analyze verify "$work/media-ann-Backup.mount" >/dev/null 2>&1; then
  echo "SKIP: systemd-analyze verify does not work here"
  exit $skip
fi
cd "$work"
output="$(systemd-analyze verify ./*.service ./*.timer 2>&1)"
status=$?
[ -z "$output" ] || echo "$output"
[ $status -eq 0 ] && [ -z "$output" ]
