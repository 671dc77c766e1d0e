#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when any is missing.
set -euo pipefail
packages=(g++ clang libclang-rt-14-dev clang-format clang-tidy cmake ninja-build libgtest-dev
  libgmock-dev libbenchmark-dev libeigen3-dev libboost-dev nlohmann-json3-dev python3 python3-lxml
  pkg-config
  chromium)
if [ "${1:-}" = "--run-only" ]; then
  packages=(g++ cmake ninja-build libeigen3-dev libboost-dev nlohmann-json3-dev)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
