#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Tarnwick needs.
# Safe to run again: packages already present are left as they are.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  juce-modules-source
  libflac-dev libpng-dev libjpeg-dev libvorbis-dev libogg-dev zlib1g-dev
  libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  fonts-lato
  libfluidsynth-dev fluid-soundfont-gm  # the recorded instruments: the renderer and its General MIDI SoundFont
  xvfb xauth xdotool jackd2  # jackd2 also brings jack_rec, which the end-to-end tests record with
  openbox  # the window manager that the end-to-end tests run the program under
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

$SUDO apt-get update
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
