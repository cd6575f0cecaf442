#!/usr/bin/env bash
# The user manual must read offline: no scripts, nothing fetched from the
# network, every picture and every link inside the page present.
# Usage: check_manual.sh HELP_HTML
set -uo pipefail
page="$1"
folder="$(dirname "$page")"
status=0
if grep -qi '<script' "$page"; then
  echo "the manual holds a script"; status=1
fi
if grep -qiE '(src|href)="(https?:)?//' "$page"; then
  echo "the manual loads something from the network"; status=1
fi
for picture in $(grep -oE 'src="[^"]+"' "$page" | sed 's/^src="//; s/"$//'); do
  [ -f "$folder/$picture" ] || { echo "missing picture: $picture"; status=1; }
done
for anchor in $(grep -oE 'href="#[^"]+"' "$page" | sed 's/^href="#//; s/"$//'); do
  grep -q "id=\"$anchor\"" "$page" || { echo "link to a missing section: #$anchor"; status=1; }
done
exit $status
