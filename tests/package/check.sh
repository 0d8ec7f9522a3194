#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a temporary folder (nothing is
# installed on the machine) and checks it as the desktop and Debian see it.
set -euo pipefail
build=$1
source=$2
version=$3

cmake --build "$build" --target package >/dev/null
deb="$build/karvelon_${version}_amd64.deb"
test -f "$deb" || { echo "FAIL: no package $deb"; exit 1; }

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

fail=0
for f in usr/bin/karvelon usr/bin/karvelon-tool \
         usr/share/applications/ru.karvelon.Karvelon.desktop \
         usr/share/metainfo/ru.karvelon.Karvelon.metainfo.xml \
         usr/share/icons/hicolor/scalable/apps/karvelon.svg \
         usr/share/icons/hicolor/16x16/apps/karvelon.png usr/share/icons/hicolor/48x48/apps/karvelon.png \
         usr/share/icons/hicolor/256x256/apps/karvelon.png \
         usr/share/man/man1/karvelon.1.gz usr/share/man/man1/karvelon-tool.1.gz \
         usr/share/man/ru/man1/karvelon.1.gz usr/share/man/ru/man1/karvelon-tool.1.gz \
         usr/share/karvelon/guide/index.html \
         usr/share/doc/karvelon/copyright usr/share/doc/karvelon/changelog.gz; do
    [ -f "$root/$f" ] || { echo "FAIL: missing /$f"; fail=1; }
done
[ -x "$root/usr/bin/karvelon" ] || { echo "FAIL: karvelon is not executable"; fail=1; }

# The unpacked tool runs and reads an act.
got=$("$root/usr/bin/karvelon-tool" --version)
[ "$got" = "karvelon-tool $version" ] || { echo "FAIL: --version said '$got'"; fail=1; }
rows=$("$root/usr/bin/karvelon-tool" list "$source/tests/data/act-kinds.cod" | wc -l)
[ "$rows" -eq 7 ] || { echo "FAIL: list printed $rows rows, not 7"; fail=1; }

# Dependencies are computed from the binaries; the documents' helpers are recommended.
depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
[[ "$depends" == *libqt6widgets6* && "$depends" == *libc6* ]] || { echo "FAIL: Depends '$depends'"; fail=1; }
[[ "$recommends" == *libreoffice-writer* && "$recommends" == *cups* ]] || { echo "FAIL: Recommends '$recommends'"; fail=1; }

desktop-file-validate "$root/usr/share/applications/ru.karvelon.Karvelon.desktop" || fail=1
appstreamcli validate --no-net "$root/usr/share/metainfo/ru.karvelon.Karvelon.metainfo.xml" >/dev/null || fail=1
if ! lintian --fail-on error "$deb" 2> >(grep -v "root privileges" >&2); then
    echo "FAIL: lintian reports errors"
    fail=1
fi

if [ "$fail" -ne 0 ]; then
    echo "package: failed"
    exit 1
fi
echo "package: ok"
