#!/usr/bin/env bash
# Unpacks the Debian source of the package that gives the native build a library, at
# the installed version, so that the WebAssembly is built from the same code.
# Usage: fetch-source.sh BINARY_PACKAGE DEST_DIR   (prints the source folder)
# Adds a deb-src entry beside the Debian one already configured when apt has none.
set -euo pipefail
package=$1
dest=$2
source=$(dpkg-query -W -f='${source:Package}' "$package")
version=$(dpkg-query -W -f='${source:Version}' "$package")
folder=$dest/$source-${version#*:}
if [ ! -f "$folder/.unpacked" ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  if ! grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    list=/etc/apt/sources.list.d/debian.sources
    [ -f "$list" ] || { echo "fetch-source.sh: no $list to take a deb-src entry from" >&2; exit 1; }
    sed 's/^Types: deb$/Types: deb-src/' "$list" | $sudo tee /etc/apt/sources.list.d/debian-src.sources > /dev/null
    $sudo apt-get update -qq
  fi
  mkdir -p "$dest"
  rm -rf "$folder"
  work=$(mktemp -d "$dest/fetch.XXXXXX")
  (cd "$work" && apt-get source -qq "$source=$version" > /dev/null 2>&1 ||
     { $sudo apt-get update -qq && apt-get source -qq "$source=$version" > /dev/null; })
  mv "$work"/"$source"-*/ "$folder"
  rm -rf "$work"
  touch "$folder/.unpacked"
fi
echo "$folder"
