#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what a user gets: both
# commands, which run from there, their man pages of the version, which
# render without a warning, their completions, the README, the licence as
# Debian's copyright file and the changelog of the version; nothing else.
set -euo pipefail
build=$1
version=$2
source=$(dirname "$0")/..
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

expected="bin/iiwg
bin/iiwgstrip
share/bash-completion/completions/iiwg
share/bash-completion/completions/iiwgstrip
share/doc/iiwgstrip/README.md
share/doc/iiwgstrip/changelog.gz
share/doc/iiwgstrip/copyright
share/lintian/overrides/iiwgstrip
share/man/man1/iiwg.1.gz
share/man/man1/iiwgstrip.1.gz"
actual=$(cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
if [[ $actual != "$expected" ]]; then
  printf 'installed files differ:\n%s\n' "$actual" >&2
  exit 1
fi

for command in iiwgstrip iiwg; do
  got=$("$prefix/bin/$command" --version)
  [[ $got == "$command $version" ]] || { echo "version: $got" >&2; exit 1; }
  header=$(zcat "$prefix/share/man/man1/$command.1.gz" | head -n 1)
  [[ $header == *" \"$command $version\" "* ]] || { echo "$command.1: $header" >&2; exit 1; }
done

doc=$prefix/share/doc/iiwgstrip
entry=$(zcat "$doc/changelog.gz" | head -n 1)
[[ $entry == "iiwgstrip ($version) unstable; urgency=medium" ]] || {
  echo "changelog: $entry" >&2
  exit 1
}
# The copyright file holds LICENSE's notice and its text, each line indented
# and an empty one written as " .".
notice=$(sed -n 's/^Copyright (c) /Copyright: /p' "$source/LICENSE")
text=$(sed -n '/^License: Expat$/,$p' "$doc/copyright" | tail -n +2 | sed 's/^ //; s/^\.$//')
if ! grep -qxF "$notice" "$doc/copyright" || [[ $text != "$(sed -n '/^Permission/,$p' "$source/LICENSE")" ]]; then
  printf 'copyright, against LICENSE:\n%s\n' "$(cat "$doc/copyright")" >&2
  exit 1
fi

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
  warnings=$(zcat "$prefix/share/man/man1/$page.1.gz" | groff -man -ww -z 2>&1)
  [[ -z $warnings ]] || { printf 'groff, %s.1: %s\n' "$page" "$warnings" >&2; exit 1; }
done
echo "installed and checked in $prefix"
