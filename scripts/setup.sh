#!/usr/bin/env bash
# Installs everything the client, its build and its tests need on Debian 12, then fetches the
# standard libobs plug-in modules into third_party/obs-modules. Safe to run again: it only does
# what is missing. Needs root (or sudo) for apt.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  # build
  build-essential cmake ninja-build ccache pkg-config git lld
  # the compiler, and its sanitizer run-time libraries
  clang libclang-rt-14-dev
  qtbase5-dev qtbase5-dev-tools qttools5-dev qttools5-dev-tools qtbase5-private-dev
  libqt5websockets5-dev libqt5webkit5-dev libqt5svg5-dev libqt5x11extras5-dev qt5keychain-dev
  # the RTMP audio player plays through Qt Multimedia (its PulseAudio plug-in)
  qtmultimedia5-dev libqt5multimedia5-plugins
  libobs-dev
  libavcodec-dev libavformat-dev libavutil-dev libswresample-dev libswscale-dev
  libmupdf-dev libgumbo-dev libjbig2dec0-dev libmujs-dev libopenjp2-7-dev libharfbuzz-dev
  libfreetype-dev libjpeg-dev zlib1g-dev
  libcurl4-openssl-dev libssl-dev libpulse-dev libv4l-dev libudev-dev
  libx11-dev libxext-dev libxcomposite-dev libx11-xcb-dev libxcb1-dev libxcb-shm0-dev libxcb-xfixes0-dev
  libxcb-randr0-dev libxcb-composite0-dev
  # runtime libraries of the standard libobs modules
  libx264-164 libmbedtls14 libmbedx509-1 libmbedcrypto7 libsrt1.5-openssl librist4 libpci3
  libxcb-composite0 libxcb-xinerama0 libspeexdsp1 libjansson4 libv4l-0 libva2 libva-drm2 libavdevice59
  libcurl3-gnutls libudev1
  # running headless and the tests
  xvfb xauth x11-utils x11-xserver-utils imagemagick libgl1-mesa-dri libegl-mesa0 libegl1 libgl1 mesa-utils
  dbus pulseaudio pulseaudio-utils nginx libnginx-mod-rtmp ffmpeg gdb elfutils procps
  # the client-wide test watches every connection it makes
  strace
  fonts-wqy-microhei fonts-dejavu-core
  # remembered passwords: the Secret Service library that QtKeychain loads at run time
  libsecret-1-0
  # tests: a private Secret Service inside its own D-Bus session
  gnome-keyring
  # a light window manager: the window-capture tests start it so the desktop lists its windows
  openbox
  # the tray mode's tests: a tray host with a dock, and a compositor for translucent windows
  trayer xcompmgr
  # XTest: the hot-key tests type key combinations on the X server
  libxtst-dev
  # the tests whose results can depend on the date run again under a faked clock
  faketime
  # the download tests make a certificate nobody trusts
  openssl
  # presentations become PDF pages through LibreOffice run headless
  libreoffice-impress-nogui
  # the page conversion benchmark compares against mutool
  mupdf-tools
)

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${#missing[@]} packages"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

"$here/scripts/fetch-obs-modules.sh"
