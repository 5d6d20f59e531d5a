#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Idempotent: does nothing when
# everything is present already.
set -euo pipefail

need=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

# libasan8 and libubsan1: the sanitizer runtimes of g++ (the build/asan tree). locales: the
# locale sources the GUI tests make a Hebrew locale from; osslsigncode and openssl: an installer
# signed after building.
for p in cmake make g++ libgtest-dev googletest libbenchmark-dev zlib1g-dev libssl-dev \
         libasan8 libubsan1 \
         g++-mingw-w64-i686 binutils-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 \
         wine wine64 xvfb python3 locales osslsigncode openssl; do
  have_pkg "$p" || need+=("$p")
done
have_pkg wine32:i386 || need+=("wine32:i386")

if [ ${#need[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
echo "install-deps: installing ${need[*]}"
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq "${need[@]}" >/dev/null
