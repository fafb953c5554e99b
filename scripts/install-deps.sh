#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need; quiet when all are there.
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev libqt6opengl6-dev libxkbcommon-dev qt6-qpa-plugins qt6-charts-dev
    libicu-dev libcurl4-openssl-dev ca-certificates nlohmann-json3-dev libssl-dev
    libgtest-dev libbenchmark-dev libcpp-httplib-dev
    fonts-noto-cjk fonts-noto-color-emoji fonts-liberation qt6-translations-l10n
    xvfb xauth
)
case "${1:-}" in
    --screenshots) packages+=(imagemagick) ;;
    # The Debian package: dpkg-shlibdeps finds its dependencies (scripts/package.sh).
    --package) packages+=(dpkg-dev file) ;;
    # The extra CI checks: the format check, the clang build with libFuzzer, and the Debian
    # package (dpkg-shlibdeps, the desktop-entry and AppStream validators, the MIME database).
    --ci) packages+=(clang clang-format libclang-rt-14-dev dpkg-dev file desktop-file-utils
                     appstream shared-mime-info) ;;
esac

missing=()
for p in "${packages[@]}"; do
    if [[ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != *'install ok installed'* ]]; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Missing packages (${missing[*]}) and no root or sudo to install them." >&2; exit 1; }
    sudo=sudo
fi
echo "Installing: ${missing[*]}"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
