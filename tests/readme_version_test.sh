#!/usr/bin/env bash
# The README states the project's version where it shows `iiwgstrip -V` and
# the package's name, and no other version of either command.
set -euo pipefail
readme=$1
version=$2
stated=$(grep -noE '(iiwgstrip|iiwg)[ _-][0-9]+\.[0-9]+\.[0-9]+' "$readme" || true)
other=$(grep -vE "[ _-]${version//./\\.}\$" <<<"$stated" || true)
[[ -z $other ]] || { printf 'versions other than %s in %s:\n%s\n' "$version" "$readme" "$other" >&2; exit 1; }
for shown in "\`iiwgstrip $version\`" "iiwgstrip_${version}_"; do
  grep -qF -- "$shown" "$readme" || { echo "$readme does not show $shown" >&2; exit 1; }
done
