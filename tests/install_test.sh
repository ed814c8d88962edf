#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what a user gets: the
# tool, which runs from there, its man page, which renders without a
# warning, its completion, and the README; nothing else.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

expected="bin/iiwg
bin/iiwgstrip
share/bash-completion/completions/iiwg
share/bash-completion/completions/iiwgstrip
share/doc/iiwgstrip/README.md
share/man/man1/iiwg.1
share/man/man1/iiwgstrip.1"
actual=$(cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
if [[ $actual != "$expected" ]]; then
  printf 'installed files differ:\n%s\n' "$actual" >&2
  exit 1
fi

version=$("$prefix/bin/iiwgstrip" --version)
[[ $version == "iiwgstrip 1.1.0" ]] || { echo "version: $version" >&2; exit 1; }

if ! command -v groff >/dev/null; then
  echo "groff missing: man page not rendered" >&2
  exit 77
fi
warnings=$(groff -man -ww -z "$prefix/share/man/man1/iiwgstrip.1" 2>&1)
[[ -z $warnings ]] || { printf 'groff: %s\n' "$warnings" >&2; exit 1; }

# The completion offers options before the selections and "all" for them.
completions=$(bash -c '
  source "$1"
  COMP_WORDS=(iiwgstrip --with); COMP_CWORD=1; _iiwgstrip; echo "${COMPREPLY[*]}"
  COMP_WORDS=(iiwgstrip -q 0 a); COMP_CWORD=3; _iiwgstrip; echo "${COMPREPLY[*]}"
' _ "$prefix/share/bash-completion/completions/iiwgstrip")
[[ $completions == $'--with-year\nall' ]] || { printf 'completion: %s\n' "$completions" >&2; exit 1; }
echo "installed and checked in $prefix"
