#!/usr/bin/env bash
# Installs what building, testing and running Lousaviva needs on Debian 12, once:
# packages already present are not touched. Run as root (or with sudo available).
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache mold git pkg-config ca-certificates
  libgtest-dev libgmock-dev libbenchmark-dev
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev
  libstb-dev nlohmann-json3-dev
  libcairo2-dev libpng-dev zlib1g-dev libcurl4-openssl-dev
  python3 python3-markdown openssl
  clang-16 libfuzzer-16-dev libclang-rt-16-dev
  fonts-liberation2
  wine wine64 xvfb xauth xdotool imagemagick x11-utils procps xcompmgr
  libcpp-httplib-dev libssl-dev libsqlite3-dev sqlite3 libpq-dev postgresql libsodium-dev
  libpwquality-dev cracklib-runtime tzdata
  chromium chromium-driver python3-selenium
  nginx
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "deps: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
