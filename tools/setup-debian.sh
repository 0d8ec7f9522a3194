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
    # The charts: Qt Charts, and SVG for the pictures saved. Debian's Qt
    # Charts package leaves out the OpenGL module's CMake files it asks for.
    qt6-charts-dev qt6-svg-dev libqt6opengl6-dev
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
    # Two programs on one acts folder through a network mount: the tests start
    # a private sshd on the loopback address and mount the folder with sshfs.
    openssh-server openssh-client sshfs fuse3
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

# Two programs as two users of one group on a shared acts folder: the tests
# run them as these users (setpriv), locally and through sshfs. No
# password, no home, no shell: the tests' own sshd lets them in by a key of
# the test's own, for SFTP only.
if ! getent group karvelon-test >/dev/null; then
    $sudo groupadd --system karvelon-test
fi
for user in karvelon-test1 karvelon-test2; do
    if ! getent passwd "$user" >/dev/null; then
        $sudo useradd --system --gid karvelon-test --no-create-home --home-dir /nonexistent \
            --shell /usr/sbin/nologin --password '*' "$user"
    fi
    # A locked account ("!") is refused by sshd even with a key.
    if [ "$($sudo getent shadow "$user" | cut -d: -f2 | cut -c1)" = "!" ]; then
        $sudo usermod --password '*' "$user"
    fi
done
