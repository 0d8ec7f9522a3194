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

webdeb="$build/karvelon-web_${version}_amd64.deb"
test -f "$webdeb" || { echo "FAIL: no package $webdeb"; exit 1; }

root=$(mktemp -d)
webroot=$(mktemp -d)
trap 'rm -rf "$root" "$webroot"' EXIT
dpkg-deb -x "$deb" "$root"
dpkg-deb -x "$webdeb" "$webroot"

fail=0
for f in usr/bin/karvelon usr/bin/karvelon-tool \
         usr/share/applications/ru.karvelon.Karvelon.desktop \
         usr/share/mime/packages/karvelon.xml \
         usr/share/bash-completion/completions/karvelon-tool \
         usr/share/metainfo/ru.karvelon.Karvelon.metainfo.xml \
         usr/share/icons/hicolor/scalable/apps/karvelon.svg \
         usr/share/icons/hicolor/16x16/apps/karvelon.png usr/share/icons/hicolor/48x48/apps/karvelon.png \
         usr/share/icons/hicolor/256x256/apps/karvelon.png \
         usr/share/man/man1/karvelon.1.gz usr/share/man/man1/karvelon-tool.1.gz \
         usr/share/man/ru/man1/karvelon.1.gz usr/share/man/ru/man1/karvelon-tool.1.gz \
         usr/share/karvelon/guide/index.html \
         usr/share/doc/karvelon/copyright usr/share/doc/karvelon/changelog.gz \
         usr/lib/systemd/user/karvelon-sync.service usr/lib/systemd/user/karvelon-sync.timer; do
    [ -f "$root/$f" ] || { echo "FAIL: missing /$f"; fail=1; }
done
# The timer is on for every user; without a user's archive settings it does nothing.
[ "$(readlink "$root/usr/lib/systemd/user/timers.target.wants/karvelon-sync.timer")" = ../karvelon-sync.timer ] \
    || { echo "FAIL: the sync timer is not wanted by timers.target"; fail=1; }
grep -qx 'ConditionPathExists=%E/karvelon/archive.conf' "$root/usr/lib/systemd/user/karvelon-sync.service" \
    || { echo "FAIL: the sync runs without the archive's settings"; fail=1; }

for f in usr/bin/karvelon-web lib/systemd/system/karvelon-web.service usr/share/karvelon-web/access.sql \
         usr/share/man/man8/karvelon-web.8.gz usr/share/doc/karvelon-web/copyright \
         usr/share/doc/karvelon-web/changelog.gz; do
    [ -f "$webroot/$f" ] || { echo "FAIL: karvelon-web misses /$f"; fail=1; }
done
# Each package holds its own programs only.
[ ! -e "$root/usr/bin/karvelon-web" ] || { echo "FAIL: karvelon holds the web server"; fail=1; }
[ ! -e "$webroot/usr/bin/karvelon" ] || { echo "FAIL: karvelon-web holds the desktop program"; fail=1; }
got=$("$webroot/usr/bin/karvelon-web" --version)
[ "$got" = "karvelon-web $version" ] || { echo "FAIL: karvelon-web --version said '$got'"; fail=1; }
webdepends=$(dpkg-deb -f "$webdeb" Depends)
[[ "$webdepends" == *libqt6httpserver6* && "$webdepends" == *libpq5* && "$webdepends" == *fonts-liberation2* \
   && "$webdepends" == *libqt6charts6* ]] \
    || { echo "FAIL: karvelon-web Depends '$webdepends'"; fail=1; }
# Its charts draw on Qt Charts' offscreen scene (Qt Widgets), but nothing of the desktop's printing.
[[ "$webdepends" != *libqt6printsupport6* ]] || { echo "FAIL: karvelon-web depends on printing: '$webdepends'"; fail=1; }
# The service: a dynamic user, the system read-only, no privileges, loopback unless told.
unit="$webroot/lib/systemd/system/karvelon-web.service"
for line in DynamicUser=yes ProtectSystem=strict ProtectHome=yes NoNewPrivileges=yes PrivateTmp=yes \
            CapabilityBoundingSet= RestrictAddressFamilies='AF_UNIX AF_INET AF_INET6'; do
    grep -qx -- "$line" "$unit" || { echo "FAIL: karvelon-web.service lacks $line"; fail=1; }
done
grep -q -- '--listen' "$unit" && { echo "FAIL: karvelon-web.service listens beyond the default"; fail=1; }
# The units as systemd reads them (a warning is a failure), each against the unpacked programs.
verify_unit() {
    local scope=$1 tree=$2 unit=$3 dir
    dir=$(mktemp -d)
    sed "s|/usr/bin/|$tree/usr/bin/|g" "$unit" > "$dir/$(basename "$unit")"
    [ -f "${unit%.*}.service" ] && [ "$unit" != "${unit%.*}.service" ] \
        && sed "s|/usr/bin/|$tree/usr/bin/|g" "${unit%.*}.service" > "$dir/$(basename "${unit%.*}").service"
    mkdir -m 700 "$dir/run"
    # The manual page named is in the package, not yet on this machine; a user's
    # manager wants a runtime folder of its own.
    out=$(cd "$dir" && XDG_RUNTIME_DIR="$dir/run" systemd-analyze $scope verify --man=no "$dir/$(basename "$unit")" 2>&1) \
        || { echo "FAIL: systemd-analyze verify $(basename "$unit"): $out"; fail=1; }
    [ -z "$out" ] || { echo "FAIL: systemd-analyze verify $(basename "$unit") says: $out"; fail=1; }
    rm -rf "$dir"
}
verify_unit "" "$webroot" "$unit"
verify_unit --user "$root" "$root/usr/lib/systemd/user/karvelon-sync.service"
verify_unit --user "$root" "$root/usr/lib/systemd/user/karvelon-sync.timer"
[ -x "$root/usr/bin/karvelon" ] || { echo "FAIL: karvelon is not executable"; fail=1; }

# Nothing that exists for the tests ships: no drive reading commands on
# standard input, no form without widgets.
for seam in KARVELON_TEST_DRIVE TestDriver TableForm; do
    if strings "$root/usr/bin/karvelon" "$root/usr/bin/karvelon-tool" "$webroot/usr/bin/karvelon-web" | grep -q "$seam"; then
        echo "FAIL: the installed programs hold the test seam $seam"; fail=1
    fi
done
[ ! -e "$root/usr/bin/karvelon-drive" ] || { echo "FAIL: the test drive is installed"; fail=1; }

# The unpacked tool runs and reads an act.
got=$("$root/usr/bin/karvelon-tool" --version)
[ "$got" = "karvelon-tool $version" ] || { echo "FAIL: --version said '$got'"; fail=1; }
rows=$("$root/usr/bin/karvelon-tool" list "$source/tests/data/act-kinds.cod" | wc -l)
[ "$rows" -eq 7 ] || { echo "FAIL: list printed $rows rows, not 7"; fail=1; }

# Dependencies are computed from the binaries; the documents' helpers are recommended.
depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
[[ "$depends" == *libqt6widgets6* && "$depends" == *libc6* ]] || { echo "FAIL: Depends '$depends'"; fail=1; }
# The form's font and Qt's Russian texts are needed; the word processor with its window is recommended.
[[ "$depends" == *fonts-liberation2* && "$depends" == *fonts-dejavu-core* && "$depends" == *qt6-translations-l10n* ]] \
    || { echo "FAIL: Depends lacks the fonts or Qt's translations: '$depends'"; fail=1; }
[[ "$recommends" == *libreoffice-writer* && "$recommends" == *cups* ]] || { echo "FAIL: Recommends '$recommends'"; fail=1; }
[[ "$recommends" != *nogui* ]] || { echo "FAIL: Recommends a LibreOffice without a window: '$recommends'"; fail=1; }

# Act files are a type of their own, and the desktop entry opens them.
grep -q 'type="application/x-karvelon-act"' "$root/usr/share/mime/packages/karvelon.xml" \
    || { echo "FAIL: the MIME file lacks the act type"; fail=1; }
entry="$root/usr/share/applications/ru.karvelon.Karvelon.desktop"
grep -qx 'Exec=karvelon %f' "$entry" || { echo "FAIL: the desktop entry does not pass the file"; fail=1; }
grep -q '^MimeType=.*application/x-karvelon-act;' "$entry" || { echo "FAIL: the desktop entry names no MimeType"; fail=1; }

# The manual pages are made from the tool's commands: they name every command and option.
for page in usr/share/man/man1/karvelon-tool.1.gz usr/share/man/ru/man1/karvelon-tool.1.gz; do
    text=$(zcat "$root/$page")
    for word in list stats document report sync help overdue repeats '\\-\\-output' '\\-\\-acts' '\\-\\-today' \
                '\\-\\-all' '\\-\\-db' '\\-\\-division'; do
        grep -q -- "$word" <<<"$text" || { echo "FAIL: /$page does not name $word"; fail=1; }
    done
done

# bash completes the tool's commands, report kinds and options.
complete_line() {
    bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _karvelon_tool; echo "${COMPREPLY[*]}"' \
        _ "$root/usr/share/bash-completion/completions/karvelon-tool" "$@"
}
# Its table is made from the tool's commands, so every command and option is there.
expect_completion() {
    local want=$1
    shift
    local got
    got=$(complete_line karvelon-tool "$@")
    [ "$got" = "$want" ] || { echo "FAIL: completion of '$*' gave '$got', not '$want'"; fail=1; }
}
expect_completion report rep
expect_completion "stats sync" s
expect_completion overdue report ov
expect_completion --output document --o
expect_completion "--acts --all" stats --a
expect_completion "--division --db" sync --d
expect_completion "--db --division" report overdue --d
expect_completion report help rep
expect_completion "" report --db ""

# Built hardened, as dpkg-buildflags asks: read-only relocations bound at
# start, a position-independent program, the stack protector and fortified calls.
for f in "$root/usr/bin/karvelon" "$root/usr/bin/karvelon-tool" "$webroot/usr/bin/karvelon-web"; do
    bin=$(basename "$f")
    # Read whole first: grep -q would close the pipe early, and pipefail take that for a failure.
    segments=$(readelf -lW "$f"); dynamic=$(readelf -dW "$f"); header=$(readelf -hW "$f")
    symbols=$(readelf --dyn-syms -W "$f")
    grep -q GNU_RELRO <<<"$segments" || { echo "FAIL: $bin has no RELRO"; fail=1; }
    grep -Eq 'BIND_NOW|FLAGS.*NOW' <<<"$dynamic" || { echo "FAIL: $bin is not bound at start"; fail=1; }
    grep -q 'DYN' <<<"$header" || { echo "FAIL: $bin is not position-independent"; fail=1; }
    grep -q '__stack_chk_fail' <<<"$symbols" || { echo "FAIL: $bin has no stack protector"; fail=1; }
    grep -q '_chk@' <<<"$symbols" || { echo "FAIL: $bin has no fortified calls"; fail=1; }
done

desktop-file-validate "$root/usr/share/applications/ru.karvelon.Karvelon.desktop" || fail=1
appstreamcli validate --no-net "$root/usr/share/metainfo/ru.karvelon.Karvelon.metainfo.xml" >/dev/null || fail=1
if ! lintian --fail-on error "$deb" "$webdeb" 2> >(grep -v "root privileges" >&2); then
    echo "FAIL: lintian reports errors"
    fail=1
fi

if [ "$fail" -ne 0 ]; then
    echo "package: failed"
    exit 1
fi
echo "package: ok"
