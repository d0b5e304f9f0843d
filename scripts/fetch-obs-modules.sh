#!/usr/bin/env bash
# Copies the standard libobs plug-in modules we use out of Debian's obs-studio package file into
# third_party/obs-modules. The package itself is never installed: it is downloaded, unpacked into a
# scratch folder, the listed modules and their data are copied, and the scratch folder is deleted.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dest="$here/third_party/obs-modules"
# Not rtmp-services: it fetches a list of public services from the internet at every start. Our
# own module registers the two service types the client uses.
modules=(obs-outputs obs-x264 obs-ffmpeg obs-filters linux-capture linux-pulseaudio
         linux-v4l2 image-source text-freetype2 obs-transitions)

if [ -f "$dest/.complete" ] && [ "$(cat "$dest/.complete")" = "${modules[*]}" ]; then
  exit 0
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
(cd "$scratch" && apt-get download obs-studio >/dev/null)
dpkg-deb -x "$scratch"/obs-studio_*.deb "$scratch/root"

libdir=$(find "$scratch/root/usr/lib" -type d -name obs-plugins | head -n 1)
datadir="$scratch/root/usr/share/obs/obs-plugins"
rm -rf "$dest"
mkdir -p "$dest/bin" "$dest/data"
for m in "${modules[@]}"; do
  cp "$libdir/$m.so" "$dest/bin/"
  [ -d "$datadir/$m" ] && cp -r "$datadir/$m" "$dest/data/"
done
# the FFmpeg muxer output runs this helper as a child process
if [ -d "$libdir/obs-ffmpeg" ]; then
  mkdir -p "$dest/bin/obs-ffmpeg" && cp "$libdir/obs-ffmpeg/obs-ffmpeg-mux" "$dest/bin/obs-ffmpeg/"
fi
mux=$(find "$scratch/root" -name obs-ffmpeg-mux -type f | head -n 1)
[ -n "$mux" ] && cp "$mux" "$dest/bin/"
echo "${modules[*]}" > "$dest/.complete"
echo "setup: libobs modules in $dest"
