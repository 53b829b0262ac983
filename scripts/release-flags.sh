# Sourced by the build scripts: the CMake options of a build made as the Debian package is
# (Release, Debian's hardening flags, all of them, installed below /usr), in releaseConfiguration.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
releaseConfiguration=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
  -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)")
