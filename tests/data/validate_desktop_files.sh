#!/usr/bin/env bash
# The menu entry and the AppStream description must pass their validators.
# Usage: validate_desktop_files.sh DESKTOP_FILE METAINFO_FILE
set -uo pipefail
skip=77
for tool in desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (scripts/setup-deps installs it)"; exit $skip; }
done
desktop-file-validate "$1" || exit 1
appstreamcli validate --no-net "$2"
