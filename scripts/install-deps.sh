#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Does nothing when they are all present already.
set -euo pipefail
PKGS=(
  build-essential cmake ninja-build ccache pkg-config git lld
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev libgl-dev
  libomniorb4-dev omniidl omniorb-nameserver
  libsqlite3-dev libpugixml-dev libzip-dev zlib1g-dev libjpeg-dev libsodium-dev
  libxlsxwriter-dev poppler-utils unrtf
  xvfb xauth fonts-dejavu-core lua5.4 liblua5.4-dev qt6-translations-l10n xdotool imagemagick openbox
  libxcb1-dev time
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
