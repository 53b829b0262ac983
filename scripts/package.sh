#!/usr/bin/env bash
# Builds the release packages into dist/: a Debian package of the programs (with manual pages,
# README, copyright and changelog; dependencies from dpkg-shlibdeps), checked by lintian, and a
# zip of the Windows programs with the README as CR LF text. With a build folder named
# (package.sh build), the Debian package is made from that build, which must be a release build
# (scripts/build.sh FOLDER --release).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/install-deps.sh" package
# The build to package: the folder named (the test command's, built with build.sh --release), or
# build-package/, configured and built here without the tests and the bench.
build="$top/${1:-build-package}"
dist="$top/dist"
mkdir -p "$dist"
# shellcheck source=quietly.sh
source "$top/scripts/quietly.sh"
step() { quietly package "$@"; }

if [ $# -eq 0 ]; then
  # shellcheck source=release-flags.sh
  source "$top/scripts/release-flags.sh"
  # shellcheck source=compiler-cache.sh
  source "$top/scripts/compiler-cache.sh"
  # shellcheck source=generator.sh
  source "$top/scripts/generator.sh"
  generatorFor "$build"
  step cmake -S "$top" -B "$build" "${generator[@]}" "${releaseConfiguration[@]}" \
    "${compilerCache[@]}" -DBUILD_TESTING=OFF -DKESTRO_BENCH=OFF
  step cmake --build "$build" -j "$(nproc)"
fi
rm -rf "$build/cpack"
step cpack --config "$build/CPackConfig.cmake" -B "$build/cpack"
deb=$(ls "$build"/cpack/*.deb)
cp "$deb" "$dist/"
deb="$dist/$(basename "$deb")"
echo "package: $deb" >&2

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# lintian's errors fail the build; its warnings are listed in the README with their reasons. It
# leaves temporary files behind: they go to the scratch folder.
mkdir "$scratch/lintian"
verdict=$(TMPDIR="$scratch/lintian" lintian --tag-display-limit 0 "$deb" 2>&1 |
  grep -v 'root privileges' || true)
[ -z "$verdict" ] || echo "$verdict" >&2
if grep -q '^E: ' <<<"$verdict"; then
  echo "package: lintian found errors" >&2
  exit 1
fi

"$top/scripts/build-windows.sh"
version=$(dpkg-deb -f "$deb" Version)
zipDir="$scratch/zip"
mkdir "$zipDir"
cp "$top/build-windows/kestro-readspeed.exe" "$top/build-windows/kestro-compare.exe" \
  "$top/build-windows/kestro-sweep.exe" "$zipDir/"
sed 's/$/\r/' "$top/README.md" >"$zipDir/README.txt"
# The documents beside it as Windows text; the pictures and the reports (CR LF already) as they
# are.
cp -r "$top/docs" "$zipDir/docs"
find "$zipDir/docs" -type f -name '*.md' -exec sed -i 's/$/\r/' {} +
zip="$dist/kestro-readspeed-$version-windows-x64.zip"
rm -f "$zip"
(cd "$zipDir" && step zip -X -q "$zip" kestro-readspeed.exe kestro-compare.exe \
  kestro-sweep.exe README.txt && find docs -type f | LC_ALL=C sort |
  step zip -X -q "$zip" -@)
echo "package: $zip" >&2
