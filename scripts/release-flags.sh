# Sourced by the build scripts: the CMake options of a build made as the Debian package is
# (Release, Debian's hardening flags, all of them, installed below /usr), in releaseConfiguration.
# Without debugging information (-g0 after Debian's -g): the package strips it from the programs,
# and it costs a third of the compile time. Without the maps of the build folder's path to ".":
# they name the clone's own path, which would keep ccache from sharing one clone's objects with
# another. The packaged programs are stripped and use no __FILE__, so they hold no build path
# either way.
export DEB_BUILD_MAINT_OPTIONS="hardening=+all reproducible=-fixfilepath,-fixdebugpath"
releaseConfiguration=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS) -g0"
  -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS) -g0"
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)")
