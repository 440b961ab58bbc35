#!/bin/sh
# Installs the Debian 12 packages the build needs, only those missing,
# through sudo when not run as root.
set -e
PACKAGES="cmake g++ make pkg-config qtbase5-dev libqt5svg5-dev libqt5sql5-sqlite \
libqt5opengl5-dev libqwt-qt5-dev libqwtmathml-qt5-dev libeigen3-dev graphviz libbenchmark-dev \
fonts-dejavu-core pybind11-dev python3-dev python3-numpy dpkg-dev desktop-file-utils appstream \
libopenmpi-dev openmpi-bin libhwy-dev libavformat-dev libavcodec-dev libswscale-dev libavutil-dev"
missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
