#!/usr/bin/env bash
# Installs what building, running and testing Vorn Do needs on Debian 12:
# the Debian packages (only those missing) and the npm packages of the lockfile.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # build
  build-essential cmake pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libfontconfig-dev libsoup-3.0-dev libsecret-1-dev libglib2.0-dev
  libbrotli-dev libical-dev libsqlite3-dev nlohmann-json3-dev libgtest-dev libgmock-dev
  # running without a desktop, and the tests
  xvfb xauth dbus dbus-x11 openbox xdotool x11-utils imagemagick fonts-dejavu-core fonts-noto-color-emoji
  gnome-keyring libsecret-tools desktop-file-utils xdg-utils
  chromium todoman
  # the fuzz targets (clang's libFuzzer and sanitizer runtimes)
  clang libfuzzer-14-dev libclang-rt-14-dev
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done
if ! command -v node >/dev/null 2>&1; then missing+=(nodejs); fi
if ! command -v npm >/dev/null 2>&1; then missing+=(npm); fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing Debian packages: ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

# Debian 12's own Node.js is 18; the page's tests need nothing newer.
node_major=$(node -p 'process.versions.node.split(".")[0]')
if [ "$node_major" -lt 18 ]; then
  echo "The page's tests need Node.js 18 or later; this machine has $(node --version)." >&2
  exit 1
fi

# npm ci only when the installed tree is older than the lockfile.
stamp=node_modules/.package-lock.json
if [ ! -f "$stamp" ] || [ package-lock.json -nt "$stamp" ]; then
  npm ci --no-audit --no-fund
fi
