#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what a user gets of iiwg:
# the command, which runs from there, its man page, which renders without a
# warning, and its completion.
set -euo pipefail
build=$1
version=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

got=$("$prefix/bin/iiwg" --version)
[[ $got == "iiwg $version" ]] || { echo "version: $got" >&2; exit 1; }

if ! command -v groff >/dev/null; then
  echo "groff missing: man page not rendered" >&2
  exit 77
fi
warnings=$(groff -man -ww -z "$prefix/share/man/man1/iiwg.1" 2>&1)
[[ -z $warnings ]] || { printf 'groff: %s\n' "$warnings" >&2; exit 1; }

# The completion offers the commands first, then each command's options.
completions=$(bash -c '
  source "$1"
  COMP_WORDS=(iiwg c); COMP_CWORD=1; _iiwg; echo "${COMPREPLY[*]}"
  COMP_WORDS=(iiwg csv --s); COMP_CWORD=2; _iiwg; echo "${COMPREPLY[*]}"
  COMP_WORDS=(iiwg plot -m a); COMP_CWORD=3; _iiwg; echo "${COMPREPLY[*]}"
' _ "$prefix/share/bash-completion/completions/iiwg")
[[ $completions == $'check csv\n--stats\nall' ]] || {
  printf 'completion: %s\n' "$completions" >&2
  exit 1
}
echo "iiwg installed and checked in $prefix"
