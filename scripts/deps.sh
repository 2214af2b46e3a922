#!/usr/bin/env bash
# Installs what the build and tests need: as root, apt-get for what is missing; otherwise it
# prints the apt-get line and fails.
set -euo pipefail
usage="usage: scripts/deps.sh   (installs the missing Debian packages as root, else prints the apt-get line)"
case "${1:-}" in
  -h | --help) echo "$usage"; exit 0 ;;
  -*) echo "deps.sh: unknown option $1" >&2; echo "$usage" >&2; exit 2 ;;
esac
[ $# -eq 0 ] || { echo "deps.sh: takes no arguments" >&2; echo "$usage" >&2; exit 2; }

need=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

for pkg in cmake ninja-build g++ clang libclang-rt-14-dev googletest libgtest-dev libgmock-dev \
           libbenchmark-dev g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 libspdlog-dev \
           libfmt-dev nlohmann-json3-dev python3 python3-pefile black flake8 clang-format clang-tidy-16 zip time; do
  have_pkg "$pkg" || need+=("$pkg")
done

if [ ${#need[@]} -eq 0 ]; then
  exit 0
fi
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${need[@]}"
else
  echo "Missing packages. Run as root:" >&2
  echo "  apt-get update && apt-get install -y --no-install-recommends ${need[*]}" >&2
  exit 1
fi
