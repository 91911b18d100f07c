#!/usr/bin/env bash
# Installs what is missing on a Debian 12 machine, builds, then either runs
# the demo conversion of the sample project (building only vantrel-cli) or
# all tests; "sanitize" builds with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-sanitize/ and runs all tests there;
# "package" builds the installed targets and the Debian package
# build/vantrel_<version>_<arch>.deb.
#   bash tools/setup.sh demo | test | sanitize | package
set -euo pipefail

mode="${1:-demo}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VANTREL_BUILD_DIR:-$root/build}"
case "$mode" in
  demo|test|sanitize|package) ;;
  *)
    echo "usage: bash tools/setup.sh demo|test|sanitize|package" >&2
    exit 2
    ;;
esac

packages=(cmake g++ make pkg-config
  qtbase5-dev libqt5charts5-dev libqt5svg5-dev
  libhdf5-dev libgdal-dev libgeos-dev libproj-dev libsqlite3-dev libmetis-dev
  libsuperlu-dev libeigen3-dev libdeflate-dev libgtest-dev libgmock-dev
  poppler-utils)
case "$mode" in
  test|sanitize) packages+=(desktop-file-utils) ;;
  # dpkg-shlibdeps and file work out the package's Depends line.
  package) packages+=(dpkg-dev file) ;;
esac

# shellcheck source=tools/install_missing.sh
source "$root/tools/install_missing.sh"
install_missing "${packages[@]}"

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi
if [ "$mode" = sanitize ]; then
  build="${VANTREL_SANITIZE_BUILD_DIR:-$root/build-sanitize}"
  # Leaks are not checked: Qt, GDAL and PROJ keep process-wide caches. The
  # build runs sanitized programs too (the manual's layout).
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=None "${launcher[@]}" \
    -DCMAKE_CXX_FLAGS="$flags -O1" -DCMAKE_C_FLAGS="$flags -O1" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
else
  # cpack installs what was built, not building the tests first.
  skip_all=OFF
  if [ "$mode" = package ]; then skip_all=ON; fi
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY="$skip_all" >/dev/null
fi
# The demo builds only what it runs, so a first conversion comes soonest.
case "$mode" in
  demo) targets=(--target vantrel-cli) ;;
  package) targets=(--target vantrel vantrel-cli vantrel_manual) ;;
  *) targets=() ;;
esac
cmake --build "$build" -j"$(nproc)" "${targets[@]}"

case "$mode" in
  test)
    QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
    ;;
  sanitize)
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
  package)
    rm -f "$build"/vantrel_*.deb
    (cd "$build" && cpack -G DEB >/dev/null)
    debs=("$build"/vantrel_*.deb)
    deb="${debs[0]}"
    dpkg-deb --info "$deb"
    echo
    echo "Package: $deb"
    echo "Install it with: sudo apt-get install $deb"
    ;;
esac
