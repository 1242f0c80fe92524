#!/usr/bin/env bash
# Installs every Debian package Vantrel needs to build, run and test.
# Quiet and quick when everything is already there.
#   install-deps.sh              everything
#   install-deps.sh --build      what the build and the tests without a desktop need
#   install-deps.sh --desktops   the desktops the end-to-end tests start
set -euo pipefail
build=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools
  libmp3lame-dev libpulse-dev libsimpleini-dev libspeexdsp-dev
  pulseaudio pulseaudio-utils
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libmpg123-dev mpg123 ffmpeg lame mp3val id3v2 python3-mutagen
  xvfb xauth xdotool trayer openbox x11-utils imagemagick desktop-file-utils python3-xlib
  libxcb1-dev qt6-wayland libwayland-dev libwayland-bin plasma-wayland-protocols dbus-daemon libglib2.0-bin
  pipewire pipewire-pulse wireplumber
  valgrind fonts-dejavu-core
  fp-utils dpkg-dev fakeroot lintian appstream xdg-utils file e2fsprogs
  clang libclang-rt-14-dev clang-format
)
# The desktops only the end-to-end runs start: Xfce, GNOME, KDE Plasma on X11 and Wayland,
# Cinnamon (with the watcher its status applet shows items through), the LXQt
# panel and the MATE panel, each with its desktop's notification service
# (Marco reads the mouse settings of MATE's settings daemon); Xfce's window
# manager.
desktops=(
  xfce4-panel xfce4-notifyd xfconf gnome-shell gnome-shell-extension-appindicator gjs xwayland
  kwin-x11 kwin-wayland plasma-workspace plasma-workspace-wayland plasma-desktop
  cinnamon xapp-sn-watcher lxqt-panel lxqt-notificationd mate-panel marco mate-notification-daemon
  mate-settings-daemon-common xfwm4 python3-pyatspi at-spi2-core dbus-bin
)
case ${1:-} in
  --build) packages=("${build[@]}") ;;
  --desktops) packages=("${desktops[@]}") ;;
  *) packages=("${build[@]}" "${desktops[@]}") ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO=sudo
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
