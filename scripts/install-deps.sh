#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Quelvo need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail
pkgs=(
  build-essential cmake ninja-build pkg-config git python3
  libgtest-dev libgmock-dev libbenchmark-dev
  unixodbc unixodbc-dev libsqliteodbc odbc-postgresql postgresql
  libsqlite3-dev sqlite3 libshp-dev
  libssl-dev openssl libxml2-dev libxml2-utils xmlsec1
  libcurl4-openssl-dev libcups2-dev libqrencode-dev
  qt6-base-dev qt6-translations-l10n
  clang libclang-rt-14-dev
  libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-base-drivers poppler-utils gnumeric
  xvfb xauth
  cups cups-client xdg-utils locales
  zbar-tools
  python3-aiosmtpd
  libzip-dev libfreexl-dev libgsf-1-dev python3-openpyxl python3-xlrd python3-dbfread libxlsxwriter-dev
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The machine image ships Node.js with npm; Debian's nodejs conflicts with it.
if ! command -v npm >/dev/null 2>&1; then
  apt-get install -y -qq --no-install-recommends nodejs npm
fi
