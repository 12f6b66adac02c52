#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh) and checks it: the files a desktop install needs,
# the dependencies, the version, and the desktop entry, metainfo and manual pages as installed,
# through desktop-file-validate, appstreamcli validate and lexgrog.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${PACKAGE_BUILD_DIR:-build-package}"
bash scripts/package.sh
export PACKAGE_BUILD_DIR="$build_dir"

debs=("$build_dir"/zackenwelt-import_*.deb)
if [ ${#debs[@]} -ne 1 ]; then
  echo "expected one package in $build_dir, found: ${debs[*]}" >&2
  exit 1
fi
deb="${debs[0]}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

status=0
fail() { echo "FAIL: $*" >&2; status=1; }

echo "== contents of $deb"
dpkg-deb -c "$deb" | tee "$work/contents"
for file in \
  usr/bin/zackenwelt-import \
  usr/bin/zackenwelt-logbook \
  usr/share/applications/zackenwelt-import.desktop \
  usr/share/icons/hicolor/scalable/apps/zackenwelt-import.svg \
  usr/share/metainfo/de.zackenwelt.Import.metainfo.xml \
  usr/share/man/man1/zackenwelt-import.1.gz \
  usr/share/man/man1/zackenwelt-logbook.1.gz; do
  grep -qE "[[:space:]]\./$file\$" "$work/contents" || fail "$file is not in the package"
done
# Nothing of the build may leave /usr (a wrong install prefix puts files under the build tree).
grep -vE '[[:space:]]\./(usr(/.*)?)?$' "$work/contents" && fail "files outside /usr"

echo "== control information"
dpkg-deb -I "$deb" | tee "$work/info"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = zackenwelt-import ] || fail "package name is $(field Package)"
version="$(field Version)"
depends="$(field Depends)"
# Found by dpkg-shlibdeps from the binaries, and written by hand for Qt's plugins.
for package in libc6 libqt6core6 libqt6widgets6 libqt6webenginewidgets6 libqt6sql6 \
  libqt6sql6-sqlite libqt6sql6-psql qt6-qpa-plugins libqt6svg6 qt6-translations-l10n; do
  grep -qE "(^|, )$package( \(|,|$)" <<<"$depends" || fail "Depends lacks $package: $depends"
done

echo "== installed files"
dpkg-deb -x "$deb" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/zackenwelt-import.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/de.zackenwelt.Import.metainfo.xml" || fail "appstreamcli validate"
grep -q "<release version=\"$version\"" "$work/root/usr/share/metainfo/de.zackenwelt.Import.metainfo.xml" \
  || fail "the metainfo has no release $version"
for page in zackenwelt-import zackenwelt-logbook; do
  lexgrog "$work/root/usr/share/man/man1/$page.1.gz" || fail "manual page $page has no NAME line"
done
# The packaged binaries run against the system's libraries and need no display for these.
for program in zackenwelt-import zackenwelt-logbook; do
  shown="$(env -u DISPLAY -u WAYLAND_DISPLAY "$work/root/usr/bin/$program" --version)" || fail "$program --version"
  [[ "$shown" == "$program $version"* ]] || fail "$program --version printed: $shown"
  if readelf -d "$work/root/usr/bin/$program" | grep -qE 'R(UN)?PATH'; then
    fail "$program carries a library search path of the build"
  fi
done

[ "$status" -eq 0 ] && echo "== package $deb is fine"
exit "$status"
