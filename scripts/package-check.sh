#!/usr/bin/env bash
# package-check.sh: builds the Debian package (scripts/package.sh), unpacks it into a temporary
# prefix and checks the installed program: the desktop entry and the AppStream file pass their
# validators, the project-file type is known, and torvane-cli run with an empty home folder makes
# ~/.config/torvane, fills it with the starter files and reads its rules from there.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
deb=$(scripts/package.sh | tail -n 1)
deb=$repo/build/release/$deb
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "package check: $*" >&2
    exit 1
}

# Each output is taken whole before it is searched: with pipefail, a `grep -q` that stops reading
# at its match would fail the check whenever the writer is still writing (SIGPIPE).
info=$(dpkg-deb --info "$deb")
grep -q '^ Depends: .*libqt6widgets6' <<<"$info" || fail "no Qt dependency in $deb"
dpkg -x "$deb" "$work/root"
usr=$work/root/usr
desktop-file-validate "$usr/share/applications/org.torvane.Torvane.desktop"
appstreamcli validate --no-net "$usr/share/metainfo/org.torvane.Torvane.metainfo.xml"
XDG_DATA_DIRS="$usr/share" update-mime-database "$usr/share/mime" >/dev/null
grep -q 'application/x-torvane-project:\*\.quillmar' "$usr/share/mime/globs2" ||
    fail "*.quillmar is not the project-file type"
for f in bin/torvane bin/torvane-cli share/man/man1/torvane-cli.1 \
         share/icons/hicolor/scalable/apps/org.torvane.Torvane.svg \
         share/icons/hicolor/256x256/apps/org.torvane.Torvane.png; do
    [ -f "$usr/$f" ] || fail "$f is not installed"
done

# The installed batch tool with an empty home folder: the user's folder is made and filled.
mkdir "$work/home"
cli() { env -i HOME="$work/home" PATH=/usr/bin:/bin "$usr/bin/torvane-cli" "$@"; }
version=$(cli --version) && grep -q '^torvane-cli ' <<<"$version" || fail "torvane-cli --version"
cli unclassified "$repo/examples/card_2026-01.csv" >"$work/first.txt" 2>"$work/first.err" ||
    fail "the first run failed: $(cat "$work/first.err")"
user=$work/home/.config/torvane
for f in "$repo"/defaults/*; do
    cmp -s "$f" "$user/$(basename "$f")" || fail "$(basename "$f") was not copied into $user"
done
[ "$(stat -c %a "$user")" = 700 ] || fail "$user is not private"
# Its rules are the ones read: a rule added there classifies a shop the first run did not know.
shop=$(head -n 1 "$work/first.txt")
[ -n "$shop" ] || fail "the example has no unclassified shop to test with"
printf '[雑費=%s]\n' "$shop" >>"$user/kamoku.txt"
cli unclassified "$repo/examples/card_2026-01.csv" >"$work/second.txt" 2>"$work/second.err"
if grep -qxF "$shop" "$work/second.txt"; then
    fail "a rule added to $user/kamoku.txt was not used"
fi
# A second run copies nothing and keeps the user's rules.
grep -q "copied" "$work/second.err" && fail "the second run copied starter files again"
grep -qF "[雑費=$shop]" "$user/kamoku.txt" || fail "the user's rule was replaced"
version=$(QT_QPA_PLATFORM=offscreen "$usr/bin/torvane" --version) &&
    grep -q '^torvane ' <<<"$version" || fail "torvane --version"
echo "package check passed: $(basename "$deb")"
