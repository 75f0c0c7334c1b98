#!/usr/bin/env bash
# Installs every Debian package the build, the client and the tests need. Idempotent.
set -euo pipefail
PKGS=(
  build-essential cmake ninja-build pkg-config clang lld libclang-rt-14-dev
  liblua5.4-dev lua5.4 lua-lpeg-dev lua-socket-dev
  nlohmann-json3-dev libssl-dev libcurl4-openssl-dev liblz4-dev zlib1g-dev
  libspeex-dev libstb-dev libfreetype-dev fonts-dejavu-core libenet-dev libbullet-dev
  librecast-dev libcli11-dev libicu-dev googletest libgtest-dev libgmock-dev libbenchmark-dev nginx-light curl
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
