# Sourced by the build scripts: CMake options that put ccache in front of the compilers where it
# is installed (the test command installs it), so that a build folder made anew, or another clone
# of the project, compiles only what changed. A machine without it builds as before.
compilerCache=()
if command -v ccache >/dev/null 2>&1; then
  compilerCache=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Paths below the project are hashed relative to it, so that clones share the cache.
  export CCACHE_BASEDIR="$top"
  export CCACHE_NOHASHDIR=true
fi
