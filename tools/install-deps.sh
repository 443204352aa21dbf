#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the artwork need. Idempotent: it only calls
# apt-get (and apt-get update) when something is missing.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config make
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libnotify-dev libx11-dev libxext-dev
  libgl1-mesa-dri gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  libcurl4-openssl-dev libsodium-dev libarchive-dev libbrotli-dev brotli
  nlohmann-json3-dev libfmt-dev libspng-dev libgtest-dev libgmock-dev
  xvfb xauth openbox xdotool wmctrl x11-utils x11-xserver-utils dunst dbus-x11 dbus-user-session xcompmgr picom imagemagick
  trayer xfce4-panel xsettingsd xserver-xorg-video-dummy
  python3-gi gir1.2-gtk-3.0 gir1.2-webkit2-4.1 at-spi2-core python3-pyatspi
  python3-pil sox lame icnsutils icoutils minisign openssl fonts-noto-color-emoji
)
# `install-deps.sh fuzz`: only what `make fuzz` adds (clang with libFuzzer and the sanitizers).
if [[ ${1:-} == fuzz ]]; then packages=(clang-16 libclang-rt-16-dev); fi
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) == 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
# Node 20.19 or newer for the page build: Debian 12's nodejs is 18 (see install-node.sh).
"$(dirname "${BASH_SOURCE[0]}")/install-node.sh"
