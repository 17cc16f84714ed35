#!/usr/bin/env bash
# Installs the Debian packages that the build, the program and the tests need.
# Does nothing when everything is present; runs `apt-get update` at most once.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ ccache pkg-config libsqlite3-dev libpugixml-dev libsodium-dev
  # the XLSX, SPSS and PDF export writers, the CJK font of PDF text, and their readers in the
  # tests; LibreOffice headless writes the workbook and document targets
  libxlsxwriter-dev libreadstat-dev readstat libhpdf-dev fonts-droid-fallback poppler-utils
  libreoffice-calc-nogui libreoffice-writer-nogui
  # the command line of pelmora-run
  libcli11-dev
  # the independent reader of the dBase tables the engine writes
  python3-dbfread
  # tests, benchmarks, fuzzing, formatting
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev clang-format python3
  # the loaders the transfer benchmarks stand beside, and the profiler
  sqlite3 pgloader linux-perf
  # front end
  qt6-base-dev libgl-dev
  # locales the regional-settings tests read
  locales
  # test database servers, their ODBC drivers and the client libraries
  mariadb-server mariadb-client postgresql unixodbc unixodbc-dev odbc-mariadb odbc-postgresql
  libsqliteodbc libmariadb-dev libpq-dev
  # SQL Server through FreeTDS (the SQL Server dataset kind's default ODBC driver)
  tdsodbc
  # independent readers of the spreadsheet, document and LDIF exports
  libreoffice-calc-nogui libreoffice-writer-nogui python3-xlrd python3-ldap
)

# Locales that the tests read (compiled into the system's locale archive when missing).
test_locales=(de_DE en_US ja_JP fi_FI)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

for l in "${test_locales[@]}"; do
  if ! locale -a 2>/dev/null | grep -qx "$l.utf8"; then
    echo "Generating locale $l.UTF-8"
    "${sudo_cmd[@]}" localedef -i "$l" -f UTF-8 "$l.UTF-8"
  fi
done
