#!/usr/bin/env bash
# Takes the users' manual's screenshots from the real window under a virtual
# X display and stores them in docs/manual/images/; the next build lays them
# into the manual. Needs xvfb (apt-get install xvfb) and a configured build.
#   bash tools/manual_screenshots.sh
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VANTREL_BUILD_DIR:-$root/build}"

cmake --build "$build" --target vantrel_manual_screenshots vantrel_results_screenshots
# A short, stable folder: its paths show in the pictures.
work="${TMPDIR:-/tmp}/vantrel-manual"
rm -rf "$work"
trap 'rm -rf "$work"' EXIT
xvfb-run -a -s "-screen 0 1600x1200x24" \
  "$build/docs/vantrel_manual_screenshots" "$work/sample" "$root/docs/manual/images" >/dev/null
xvfb-run -a -s "-screen 0 1600x1200x24" \
  "$build/app/vantrel_results_screenshots" "$work/results" "$root/docs/manual/images" >/dev/null
echo "Screenshots written to $root/docs/manual/images"
