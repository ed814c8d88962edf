#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what a user gets: both
# commands, which run from there, their man pages, which render without a
# warning, their completions, and the README; nothing else.
set -euo pipefail
build=$1
version=$2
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

for command in iiwgstrip iiwg; do
  got=$("$prefix/bin/$command" --version)
  [[ $got == "$command $version" ]] || { echo "version: $got" >&2; exit 1; }
done

# Each completion offers options (or iiwg's commands) first, then selections.
completions=$(bash -c '
  source "$1"
  COMP_WORDS=(iiwgstrip --with); COMP_CWORD=1; _iiwgstrip; echo "${COMPREPLY[*]}"
  COMP_WORDS=(iiwgstrip --st); COMP_CWORD=1; _iiwgstrip; echo "${COMPREPLY[*]}"
  COMP_WORDS=(iiwgstrip -q 0 a); COMP_CWORD=3; _iiwgstrip; echo "${COMPREPLY[*]}"
  source "$2"
  COMP_WORDS=(iiwg c); COMP_CWORD=1; _iiwg; echo "${COMPREPLY[*]}"
  COMP_WORDS=(iiwg csv --s); COMP_CWORD=2; _iiwg; echo "${COMPREPLY[*]}"
  COMP_WORDS=(iiwg plot -m a); COMP_CWORD=3; _iiwg; echo "${COMPREPLY[*]}"
  COMP_WORDS=(iiwg codes --t); COMP_CWORD=2; _iiwg; echo "${COMPREPLY[*]}"
  COMP_WORDS=(iiwg codes ""); COMP_CWORD=2; COMPREPLY=(); _iiwg; echo "files: ${COMPREPLY[*]}"
' _ "$prefix/share/bash-completion/completions/iiwgstrip" \
  "$prefix/share/bash-completion/completions/iiwg")
[[ $completions == $'--with-year\n--strict\nall\ncheck csv codes\n--stats\nall\n--tsv\nfiles: ' ]] || {
  printf 'completion: %s\n' "$completions" >&2
  exit 1
}

if ! command -v groff >/dev/null; then
  echo "groff missing: man pages not rendered" >&2
  exit 77
fi
for page in iiwgstrip iiwg; do
  warnings=$(groff -man -ww -z "$prefix/share/man/man1/$page.1" 2>&1)
  [[ -z $warnings ]] || { printf 'groff, %s.1: %s\n' "$page" "$warnings" >&2; exit 1; }
done
echo "installed and checked in $prefix"
