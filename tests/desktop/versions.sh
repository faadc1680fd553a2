#!/usr/bin/env bash
# Every program prints the project's version: the window program, the
# command line, the registrar and each self-extractor this system can run.
# Usage: versions.sh BIN_DIR PROJECT_VERSION
set -euo pipefail
bin=$1
version=$2
status=0
check() {
  local expected=$1
  shift
  local got
  got=$("$@" --version 2>&1) || { echo "FAIL: $* --version exited with $?"; status=1; return; }
  if [ "$got" = "$expected" ]; then
    echo "ok: $got"
  else
    echo "FAIL: $* --version printed '$got', expected '$expected'"
    status=1
  fi
}
check "farrowdeck $version" "$bin/farrowdeck"
check "farrowdeck-cli $version" "$bin/farrowdeck-cli"
check "farrowdeck-shellext $version" "$bin/farrowdeck-shellext"
stubs=0
for stub in "$bin"/stub*/*; do
  # Only stubs for this system run here (a Windows stub runs under Wine in
  # its own tests).
  [ "$(head -c 4 "$stub" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
  check "Farrowdeck self-extractor $version" "$stub"
  stubs=$((stubs + 1))
done
[ $stubs -gt 0 ] || { echo "FAIL: no stub for this system under $bin"; status=1; }
exit $status
