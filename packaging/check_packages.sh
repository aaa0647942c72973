#!/usr/bin/env bash
# Checks the Debian packages that cpack made in FOLDER: each holds what it should and
# needs only what it should (the command and the service no Qt, the library no Qt and
# none of the programs), and the service's unit starts the packaged program.
# Usage: packaging/check_packages.sh FOLDER
set -euo pipefail
folder=$1
failures=0
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

deb() {
  local found=("$folder/$1"_*.deb)
  [ -f "${found[0]}" ] || { fail "no package $1 in $folder"; return 1; }
  echo "${found[0]}"
}

# check PACKAGE "FILE..." "DEPENDENCY PATTERN THAT MUST APPEAR..." "PATTERN THAT MUST NOT"
check() {
  local package=$1 files=$2 needs=$3 refuses=$4 file contents depends
  file=$(deb "$package") || return 0
  contents=$(dpkg-deb -c "$file" | awk '{print $6}')
  depends=$(dpkg-deb -f "$file" Depends)
  for want in $files "./usr/share/doc/$package/copyright"; do
    grep -qx -- "$want" <<<"$contents" || fail "$package lacks $want"
  done
  for want in $needs; do
    grep -q -- "$want" <<<"$depends" || fail "$package does not depend on $want: $depends"
  done
  for unwanted in $refuses; do
    if grep -q -- "$unwanted" <<<"$depends"; then fail "$package depends on $unwanted: $depends"; fi
  done
  echo "$package: $(wc -l <<<"$contents") entries; Depends: $depends"
}

check quiltmark "./usr/bin/quiltmark ./usr/share/applications/quiltmark.desktop
  ./usr/share/icons/hicolor/scalable/apps/quiltmark.svg" "libqt6widgets6 libc6" ""
check quiltmark-render "./usr/bin/quiltmark-render
  ./usr/share/bash-completion/completions/quiltmark-render ./usr/share/man/man1/quiltmark-render.1" "libc6" "libqt6"
check quiltmark-serve "./usr/bin/quiltmark-serve ./usr/lib/systemd/system/quiltmark@.service
  ./usr/share/bash-completion/completions/quiltmark-serve ./usr/share/man/man1/quiltmark-serve.1
  ./etc/logrotate.d/quiltmark-serve" "libc6" "libqt6"
check libquiltmark0 "./usr/lib/$multiarch/libquiltmark.so.0" "libc6" "libqt6"
check libquiltmark-dev "./usr/include/quiltmark/quiltmark.h ./usr/include/quiltmark/quiltmark.hpp
  ./usr/lib/$multiarch/libquiltmark.so ./usr/lib/$multiarch/pkgconfig/quiltmark.pc
  ./usr/lib/$multiarch/cmake/Quiltmark/QuiltmarkConfig.cmake" "libquiltmark0" "libqt6"

# The unit in the package starts the program where the package puts it.
if file=$(deb quiltmark-serve); then
  unit=$(dpkg-deb --fsys-tarfile "$file" | tar -xO ./usr/lib/systemd/system/quiltmark@.service)
  grep -q '^ExecStart=/usr/bin/quiltmark-serve ' <<<"$unit" ||
    fail "the unit does not start /usr/bin/quiltmark-serve: $(grep ExecStart <<<"$unit")"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "packages: all as expected"
