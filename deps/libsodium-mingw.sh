#!/usr/bin/env bash
# Builds libsodium for 64-bit Windows (static, MinGW-w64) from Debian's source package, for the
# Windows build's minisign verification: Debian packages no MinGW libsodium. The source comes
# through apt, which checks it against Debian's signed index, with Debian's patches applied; the
# library is built with the same cross compiler as the rest of the Windows build.
#
#   deps/libsodium-mingw.sh PREFIX     installs PREFIX/include and PREFIX/lib/libsodium.a
#
# Nothing is rebuilt when PREFIX already holds the pinned version. Needs the Debian packages
# dpkg-dev, autoconf, automake, libtool and g++-mingw-w64-x86-64-posix (deps/apt-packages.txt).
set -euo pipefail

VERSION=1.0.18-1+deb12u1   # Debian bookworm's libsodium, the one the Linux program links
prefix=${1:?usage: libsodium-mingw.sh PREFIX}
mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)
stamp="$prefix/.libsodium-$VERSION"
[ -f "$stamp" ] && [ -f "$prefix/lib/libsodium.a" ] && exit 0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

# A private apt configuration that knows bookworm's source index, so that the machine's own
# sources are left as they are.
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/src"
cat > "$work/apt/sources.list" <<SOURCES
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian-security bookworm-security main
SOURCES
apt_opts=(-q -o "Dir::Etc::SourceList=$work/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
          -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache"
          -o APT::Sandbox::User=root)
echo "libsodium-mingw: fetching Debian's libsodium $VERSION source" >&2
apt-get "${apt_opts[@]}" update >/dev/null
(cd "$work/src" && apt-get "${apt_opts[@]}" source --download-only "libsodium=$VERSION" >/dev/null)
dpkg-source --no-check -x "$work/src/libsodium_$VERSION.dsc" "$work/src/libsodium" >/dev/null

echo "libsodium-mingw: building for x86_64-w64-mingw32" >&2
cd "$work/src/libsodium"
# autoreconf itself, not the project's autogen.sh, which downloads config.guess from the web.
autoreconf -fi >/dev/null 2>&1
# --build as well as --host: configure then never runs the Windows test programs it makes (binfmt
# could hand each to Wine, seconds apiece).
./configure --build="$(gcc -dumpmachine)" --host=x86_64-w64-mingw32 CC=x86_64-w64-mingw32-gcc-posix --disable-shared --enable-static \
  --enable-minimal --disable-dependency-tracking --prefix="$prefix" >/dev/null
make -j"$(nproc)" >/dev/null
make install >/dev/null
touch "$stamp"
