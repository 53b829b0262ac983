# Sourced by the build scripts: `generatorFor FOLDER` sets `generator` to the CMake options that
# pick the build tool for a folder made anew: Ninja where it is installed, which keeps every core
# busy to the last file where make leaves one idle between targets. A folder already configured
# keeps the tool it was made with, as CMake requires.
generatorFor() {
  generator=()
  if [ ! -f "$1/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then
    generator=(-G Ninja)
  fi
}
