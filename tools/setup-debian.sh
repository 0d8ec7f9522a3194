#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need,
# only those that are missing. Safe to run again.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    # test.sh builds everything a second time with clang (the fuzz targets
    # need it too); ccache keeps rebuilds short when it is there.
    clang ccache
    qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n
    libzip-dev
    fonts-liberation fonts-liberation2 fonts-dejavu-core
    # the Debian package and its checks
    dpkg-dev file lintian desktop-file-utils appstream
    # Documents are shown, converted and printed by LibreOffice Writer; the
    # tests read PDFs back with poppler and print through a CUPS PDF queue.
    libreoffice-writer-nogui poppler-utils
    cups cups-client printer-driver-cups-pdf
    # Tests that need a real X server: windows of the program as a process,
    # their titles and places, keys sent to them.
    xvfb x11-utils xdotool
    # The act files' type, registered in a test's own data folder.
    shared-mime-info
    # The document benchmark's reference.
    python3-docx
    # The tests run in the users' locale, ru_RU.UTF-8 (generated below).
    locales
    # The road's archive: karvelon-tool sync and its reports speak to
    # PostgreSQL; the tests start a private server of their own.
    postgresql libpq-dev
    # karvelon-web: Qt's HTTP server (Debian's package leaves out the
    # WebSockets headers its CMake files need), and the real browser its
    # tests drive.
    qt6-httpserver-dev qt6-websockets-dev chromium chromium-driver python3-selenium
    # The package test checks the service units.
    systemd
)
case "${1:-}" in
    # Starting the program for a user: "В Word" and the reports show their
    # documents, which needs LibreOffice Writer with its window.
    --gui) packages+=(libreoffice-writer) ;;
esac

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# ru_RU.UTF-8, the locale the program's users have and the tests run in.
if ! locale -a 2>/dev/null | grep -qix 'ru_RU\.utf-\?8'; then
    echo "Generating the locale ru_RU.UTF-8"
    if grep -q '^[# ]*ru_RU\.UTF-8 UTF-8' /etc/locale.gen; then
        $sudo sed -i 's/^[# ]*\(ru_RU\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    else
        echo 'ru_RU.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
    fi
    $sudo locale-gen
fi
