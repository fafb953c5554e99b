#!/usr/bin/env bash
# place-defaults.sh DIR: copies the starter definition files into DIR where none is there yet,
# so a rebuild never overwrites the user's rules.
set -euo pipefail
src="$(cd "$(dirname "$0")/../defaults" && pwd)"
dest=$1
mkdir -p "$dest"
for f in "$src"/*; do
    name=$(basename "$f")
    [ -e "$dest/$name" ] || cp "$f" "$dest/$name"
done
