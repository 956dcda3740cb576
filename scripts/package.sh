#!/usr/bin/env bash
# Builds the Debian package (dpkg-buildpackage -b -us -uc), checks it with
# lintian, desktop-file-validate and appstreamcli, and leaves
# kuruten3_<version>_<arch>.deb with its .buildinfo and .changes in
# build-deb/ (OUT_DIR). Installs what the build needs first; run as root or
# a sudo user. JOBS sets the build's parallel jobs (default: all cores).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
cd "$(dirname "$0")/.."
SRC="$PWD"
OUT_DIR="${OUT_DIR:-$SRC/build-deb}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# The tools of the build and the checks, then the build dependencies of debian/control.
TOOLS=(dpkg-dev debhelper lintian appstream desktop-file-utils librsvg2-bin)
missing=()
for p in "${TOOLS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
if ! dpkg-checkbuilddeps 2>/dev/null; then
  $SUDO apt-get update
  $SUDO apt-get build-dep -y --no-install-recommends "$SRC"
fi

# dpkg-buildpackage writes its results beside the source folder.
version=$(dpkg-parsechangelog -S Version)
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
parent=$(dirname "$SRC")
base="kuruten3_${version}_${arch}"
results=("$base.deb" "$base.buildinfo" "$base.changes" "kuruten3-dbgsym_${version}_${arch}.deb")
for f in "${results[@]}"; do rm -f "$parent/$f"; done
export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:-parallel=${JOBS:-$(nproc)}}"
dpkg-buildpackage -b -us -uc
mkdir -p "$OUT_DIR"
for f in "${results[@]}"; do if [ -e "$parent/$f" ]; then mv -f "$parent/$f" "$OUT_DIR/"; fi; done
# Leave the source tree as it was (the compiled tree and debian/kuruten3/ go).
debian/rules clean >/dev/null

deb="$OUT_DIR/$base.deb"
echo "== lintian"
lintian --fail-on error --tag-display-limit 0 "$OUT_DIR/$base.changes"

echo "== files of the package"
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
desktop-file-validate "$unpacked/usr/share/applications/kuruten3.desktop"
appstreamcli validate --no-net "$unpacked"/usr/share/metainfo/*.metainfo.xml
for f in bin/kuruten3 share/kuruten3/wav/incom.wav share/kuruten3/help/index.html \
         share/icons/hicolor/scalable/apps/kuruten3.svg share/icons/hicolor/48x48/apps/kuruten3.png \
         share/man/man1/kuruten3.1.gz share/man/ja/man1/kuruten3.1.gz; do
  [ -e "$unpacked/usr/$f" ] || { echo "missing in the package: /usr/$f" >&2; exit 1; }
done
# No test program or test library went into the package.
if dpkg-deb -c "$deb" | grep -Eq 'test|bench|link_receiver'; then
  echo "test files in the package:" >&2
  dpkg-deb -c "$deb" | grep -E 'test|bench|link_receiver' >&2
  exit 1
fi
"$unpacked/usr/bin/kuruten3" --version
echo "== $deb"
dpkg-deb -f "$deb" Package Version Depends Recommends
