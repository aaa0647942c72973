#!/usr/bin/env bash
# Installs the Debian packages of the lists given (default: scripts/packages-run.txt and
# scripts/packages.txt, everything) that are missing.
set -euo pipefail
here=$(dirname "$0")
[ $# -gt 0 ] || set -- "$here/packages-run.txt" "$here/packages.txt"
missing=()
while read -r package; do
  case "$package" in ''|'#'*) continue ;; esac
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done < <(cat "$@")
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
