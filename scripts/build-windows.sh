#!/usr/bin/env bash
# Cross-builds kestro-readspeed.exe and kestro-compare.exe for 64-bit Windows with MinGW-w64, into
# build-windows/. freeglut comes from Debian's own source package, fetched by apt into the build
# folder (the machine's apt configuration is left alone) and built there as a static library, so
# that each .exe is one file that imports only Windows' own DLLs.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out="$top/build-windows"
toolchain="$top/cmake/mingw-w64-x86_64.cmake"
# shellcheck source=quietly.sh
source "$top/scripts/quietly.sh"
# shellcheck source=compiler-cache.sh
source "$top/scripts/compiler-cache.sh"
# shellcheck source=generator.sh
source "$top/scripts/generator.sh"
"$top/scripts/install-deps.sh" windows
step() { quietly build-windows "$@"; }

# A private apt state that knows the source entries of the machine's own Debian archives.
aptSources() {
  local apt="$out/apt"
  rm -rf "$apt"
  mkdir -p "$apt/parts" "$apt/lists/partial" "$apt/cache/archives/partial"
  : >"$apt/sources.list"
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    sed -n -E 's/^deb[[:space:]]+(.*debian.*)$/deb-src \1/p' "$file" >>"$apt/sources.list"
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /(^|\n)URIs:[^\n]*debian/ && !/(^|\n)Enabled: *no/ {
           sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); print }' \
      "$file" >"$apt/parts/$(basename "$file")"
  done
  aptOptions=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/parts"
    -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o APT::Sandbox::User=root)
}

glutPrefix="$out/freeglut"
if [ ! -f "$glutPrefix/lib/libglut.a" ]; then
  echo "build-windows: fetching Debian's freeglut source and building it for Windows" >&2
  aptSources
  rm -rf "$out/freeglut-src"
  mkdir -p "$out/freeglut-src"
  step apt-get "${aptOptions[@]}" update
  (cd "$out/freeglut-src" && step apt-get "${aptOptions[@]}" source --download-only freeglut)
  (cd "$out/freeglut-src" && step dpkg-source -x ./freeglut_*.dsc tree)
  generatorFor "$out/freeglut-build"
  step cmake -S "$out/freeglut-src/tree" -B "$out/freeglut-build" "${generator[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$glutPrefix" -DFREEGLUT_BUILD_SHARED_LIBS=OFF \
    -DFREEGLUT_BUILD_STATIC_LIBS=ON -DFREEGLUT_BUILD_DEMOS=OFF -DFREEGLUT_REPLACE_GLUT=ON
  step cmake --build "$out/freeglut-build" -j "$(nproc)"
  step cmake --install "$out/freeglut-build"
fi

generatorFor "$out"
step cmake -S "$top" -B "$out" "${generator[@]}" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DFreeGLUT_DIR="$glutPrefix/lib/cmake/FreeGLUT" "${compilerCache[@]}"
step cmake --build "$out" -j "$(nproc)"
echo "build-windows: $out/kestro-readspeed.exe, kestro-compare.exe and kestro-sweep.exe" >&2
