#!/usr/bin/env bash
# Installs the Debian packages the build, the programs, the tests and
# "make deb" (dpkg-shlibdeps, file, lintian) need, only those that are
# missing. Runs apt-get through sudo when not root.
#
# Postfix is for the process tests only, which run an instance of their own
# with its own config folder on a loopback port: it is installed with no
# system mail configuration, so no system mail service is set up on port 25.
set -euo pipefail
packages=(
  cmake ninja-build g++ make pkg-config
  clang libclang-rt-14-dev clang-format
  qt6-base-dev qt6-translations-l10n libgl-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-mixer-dev timgm6mb-soundfont
  fonts-ipafont-gothic fonts-ipafont-mincho fonts-noto-cjk
  xvfb xauth faketime twm tzdata trayer x11-utils qt6-gtk-platformtheme
  dovecot-pop3d python3-aiosmtpd python3
  msmtp postfix
  libssl-dev openssl ca-certificates
  desktop-file-utils
  dpkg-dev file lintian dbus-daemon dbus-bin
  libsecret-1-dev gnome-keyring python3-dbus
  python3-pyatspi at-spi2-core
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
for p in "${missing[@]}"; do
  if [ "$p" = postfix ]; then
    echo "postfix postfix/main_mailer_type select No configuration" | $sudo debconf-set-selections
  fi
done
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
