#!/bin/sh
# package_test.sh BUILD_DIR: makes the Debian package of BUILD_DIR with cpack, checks the
# files it carries and what lintian, appstreamcli, desktop-file-validate,
# update-mime-database and xdg-mime say of it.
set -u
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || {
    cat "$work/cpack.log"
    echo "FAIL: cpack -G DEB"
    exit 1
}
deb=$(ls "$work"/out/*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { echo "FAIL: no package made"; exit 1; }
echo "package: $(basename "$deb")"
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/files"
cat "$work/files"

for file in /usr/bin/vilo /usr/bin/vilo-calc /usr/bin/vilo-tables \
        /usr/share/applications/org.vilo_project.Vilo.desktop \
        /usr/share/metainfo/org.vilo_project.Vilo.metainfo.xml \
        /usr/share/mime/packages/vilo.xml \
        /usr/share/icons/hicolor/scalable/apps/vilo.svg \
        /usr/share/icons/hicolor/48x48/apps/vilo.png \
        /usr/share/man/man1/vilo.1.gz /usr/share/man/man1/vilo-calc.1.gz /usr/share/man/man1/vilo-tables.1.gz \
        /usr/bin/vilo-server /usr/share/man/man1/vilo-server.1.gz /usr/lib/systemd/system/vilo-server.service \
        /usr/share/doc/vilo/copyright /usr/share/doc/vilo/changelog.gz; do
    grep -qx "$file" "$work/files" || fail "the package has no $file"
done
# Nothing of the tests, benchmarks or tools is shipped.
if grep -E '_test|bench|screenshots|driver' "$work/files"; then
    fail "the package carries test or tool files"
fi
dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' || fail "the dependencies were not worked out"
# pxlib is loaded only to convert old-format tables: no library links it.
dpkg-deb -f "$deb" Depends | grep -q 'pxlib1' || fail "the package does not depend on pxlib1"

lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1
status=$?
grep -v 'root privileges' "$work/lintian.log"
[ $status -eq 0 ] || fail "lintian reports errors or warnings"

dpkg-deb -x "$deb" "$work/root"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/org.vilo_project.Vilo.metainfo.xml" ||
    fail "appstreamcli refuses the metainfo"
desktop-file-validate "$work/root/usr/share/applications/org.vilo_project.Vilo.desktop" ||
    fail "desktop-file-validate refuses the desktop entry"
grep -q '^MimeType=application/x-vilo-case;' "$work/root/usr/share/applications/org.vilo_project.Vilo.desktop" ||
    fail "the desktop entry does not open cases"
mkdir -p "$work/mime/packages"
cp "$work/root/usr/share/mime/packages/vilo.xml" "$work/mime/packages/"
update-mime-database "$work/mime" || fail "update-mime-database refuses vilo.xml"
grep -q 'application/x-vilo-case' "$work/mime/globs2" 2>/dev/null || fail "*.vilo is not known as a case"
# What a desktop asks once the package is installed: its files where dpkg puts them and the
# database that shared-mime-info's trigger makes of them, found through XDG_DATA_DIRS.
# Without a desktop of its own xdg-mime asks the MIME reader of libfile-mimeinfo-perl;
# GNOME's gio is asked as well where it is installed.
update-mime-database "$work/root/usr/share/mime" >/dev/null 2>&1 ||
    fail "update-mime-database refuses the installed tree"
update-desktop-database "$work/root/usr/share/applications" >/dev/null 2>&1 ||
    fail "update-desktop-database refuses the installed tree"
printf '{"format": "vilo-case", "version": 1}\n' >"$work/x.vilo"
mkdir -p "$work/home/config" "$work/home/data"
if command -v xdg-mime >/dev/null; then
    for desktop in "" GNOME; do
        [ "$desktop" = GNOME ] && ! command -v gio >/dev/null && continue
        type=$(cd "$work" && env -u DISPLAY XDG_CURRENT_DESKTOP="$desktop" XDG_CONFIG_HOME="$work/home/config" \
            XDG_DATA_HOME="$work/home/data" XDG_DATA_DIRS="$work/root/usr/share:/usr/share" \
            xdg-mime query filetype x.vilo 2>&1)
        [ "$type" = "application/x-vilo-case" ] ||
            fail "xdg-mime query filetype x.vilo${desktop:+ under $desktop} says '$type', not application/x-vilo-case"
    done
    opener=$(env -u DISPLAY XDG_CURRENT_DESKTOP="" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data" \
        XDG_DATA_DIRS="$work/root/usr/share:/usr/share" xdg-mime query default application/x-vilo-case 2>&1)
    [ "$opener" = "org.vilo_project.Vilo.desktop" ] || fail "a case opens with '$opener', not with Vilo"
else
    fail "xdg-mime is not installed (package xdg-utils)"
fi
for page in vilo vilo-calc vilo-tables; do
    man_page="$work/root/usr/share/man/man1/$page.1.gz"
    [ -f "$man_page" ] || { fail "the package has no manual page $page.1"; continue; }
    warnings=$(zcat "$man_page" | groff -man -Tutf8 -ww -z 2>&1)
    [ -z "$warnings" ] || fail "groff warns about $page.1: $warnings"
done

if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "the package is complete and lintian-clean"
