#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages that building and testing gfx needs, and only
# those that are missing. Run as root, or with the packages already present.
set -euo pipefail

packages=(
  cmake make g++ binutils pkg-config
  g++-multilib   # the 32-bit build
  googletest     # GoogleTest sources, built with each configuration
  libpng-dev     # the showcase writes PNG files
  libsdl2-dev    # the live demo's window (examples/demo.cpp)
  libx11-dev     # X11 headers for the X11 test hosts
  libxcb1-dev    # XCB headers for window opacity
  xvfb xauth     # an X server for that test (xvfb-run)
  g++-mingw-w64-i686 g++-mingw-w64-x86-64  # gfx.dll, 32- and 64-bit
  wine wine64 wine32:i386                  # which runs the Windows tests
  qemu-user      # the 32-bit floor build's tests on older processor models (qemu-i386 -cpu pentium2), the AArch64 build's tests
  binutils-aarch64-linux-gnu libc6-dev-arm64-cross libstdc++-12-dev-arm64-cross  # the AArch64 build, compiled by clang (g++-multilib conflicts with g++-aarch64-linux-gnu)
  libxcb1-dev:arm64 libx11-dev:arm64      # its window opacity and X11 tests (arm64 packages beside the host's)
  valgrind       # memory checks of the tests (scripts/valgrind.sh)
  clang libclang-rt-14-dev                 # the fuzz targets: libFuzzer and the sanitizers
  clang-format   # the formatting check (scripts/lint.sh)
  lld llvm       # the Windows release archives: llvm-dlltool's gfx.lib, and lld-link for their MSVC-mode host
  libfreetype-dev                          # gfx_font reads font files through FreeType
  fonts-dejavu-core fonts-terminus xfonts-terminus  # the fonts of its tests and the showcase: TrueType and PCF
  python3-numpy python3-pytest             # the Python package (python/) and its tests
  python3-pytest-benchmark                 # its per-call overhead benchmark (python/bench)
  python3-venv python3-setuptools          # which are installed with pip into a virtual environment
  debhelper dh-python pybuild-plugin-pyproject  # the Debian packages (debian/, scripts/release_deb.sh)
  lintian                                  # which checks them
  mmdebstrap                               # and a fresh bookworm root to install them in (scripts/release_deb_test.sh)
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "setup: run as root to install them, or install them yourself" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
# wine32 is an i386 package, the AArch64 build's X11 libraries arm64 ones.
for arch in i386 arm64; do
  if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    dpkg --add-architecture "$arch"
  fi
done
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
