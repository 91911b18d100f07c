#!/usr/bin/env bash
# Installs what is missing on a Debian 12 machine, builds, then either runs
# the demo conversion of the sample project or all tests.
#   bash tools/setup.sh demo   |   bash tools/setup.sh test
set -euo pipefail

mode="${1:-demo}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VANTREL_BUILD_DIR:-$root/build}"

packages=(cmake g++ make pkg-config
  qtbase5-dev libqt5charts5-dev
  libhdf5-dev libgdal-dev libgeos-dev libproj-dev libsqlite3-dev
  libsuperlu-dev libeigen3-dev libgtest-dev libgmock-dev)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"

case "$mode" in
  test)
    QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
    ;;
  demo)
    sample="$build/sample"
    "$build/cli/vantrel-cli" make-sample "$sample" >/dev/null
    "$build/cli/vantrel-cli" inspect "$sample/plan.p01.hdf"
    echo
    "$build/cli/vantrel-cli" run "$sample/sample_project.txt" --outlet "Downstream Outlet"
    echo
    echo "Sample project: $sample/sample_project.txt"
    echo "Results: $sample/output"
    ;;
  *)
    echo "usage: bash tools/setup.sh demo|test" >&2
    exit 2
    ;;
esac
