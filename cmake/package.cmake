# Manual pages and documentation installed with the programs, and the Debian package CPack makes
# of them (scripts/package.sh).
set(KESTRO_PACKAGE kestro-readspeed)
set(KESTRO_DOC_DIR share/doc/${KESTRO_PACKAGE})
find_program(GZIP gzip REQUIRED)

# Compressed as Debian wants them: best compression, no name or time stamp inside.
function(kestro_gzip source name)
  set(output ${CMAKE_BINARY_DIR}/package/${name}.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${CMAKE_BINARY_DIR}/package/${name}
    COMMAND ${GZIP} -9nf ${CMAKE_BINARY_DIR}/package/${name}
    DEPENDS ${source} VERBATIM)
  set(KESTRO_GZIPPED ${KESTRO_GZIPPED} ${output} PARENT_SCOPE)
endfunction()

set(KESTRO_GZIPPED "")
foreach(page kestro-readspeed kestro-compare kestro-sweep)
  configure_file(man/${page}.1.in ${CMAKE_BINARY_DIR}/man/${page}.1 @ONLY)
  kestro_gzip(${CMAKE_BINARY_DIR}/man/${page}.1 ${page}.1)
endforeach()
configure_file(packaging/changelog.in ${CMAKE_BINARY_DIR}/man/changelog @ONLY)
kestro_gzip(${CMAKE_BINARY_DIR}/man/changelog changelog)
add_custom_target(kestro_package_files ALL DEPENDS ${KESTRO_GZIPPED})

# The copyright file carries the licence, each line indented, blank ones as " .".
file(READ LICENSE KESTRO_LICENSE_TEXT)
string(REGEX REPLACE "\n$" "" KESTRO_LICENSE_TEXT "${KESTRO_LICENSE_TEXT}")
string(REGEX REPLACE "\n\n" "\n.\n" KESTRO_LICENSE_TEXT "${KESTRO_LICENSE_TEXT}")
string(REGEX REPLACE "\n" "\n " KESTRO_LICENSE_TEXT " ${KESTRO_LICENSE_TEXT}")
configure_file(packaging/copyright.in ${CMAKE_BINARY_DIR}/package/copyright @ONLY)

install(FILES ${CMAKE_BINARY_DIR}/package/kestro-readspeed.1.gz
              ${CMAKE_BINARY_DIR}/package/kestro-compare.1.gz
              ${CMAKE_BINARY_DIR}/package/kestro-sweep.1.gz
        DESTINATION share/man/man1)
install(FILES README.md ${CMAKE_BINARY_DIR}/package/copyright
              ${CMAKE_BINARY_DIR}/package/changelog.gz
        DESTINATION ${KESTRO_DOC_DIR})
# The documents the README links to, beside it.
install(DIRECTORY docs/ DESTINATION ${KESTRO_DOC_DIR}/docs)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${KESTRO_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Kestro <readspeed@kestro.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "framebuffer read speed benchmark for OpenGL")
# CPack puts the summary first, as the synopsis; this is the extended description after it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "kestro-readspeed measures how fast an OpenGL implementation copies the
framebuffer back into client memory with glReadPixels, for the RGB, RGBA,
BGR and BGRA formats, from the back and from the front buffer, and writes a
plain-text report. kestro-compare puts reports side by side, groups repeated
runs into medians, and prints tables, Markdown, CSV or an SVG chart.
kestro-sweep measures the readback paths side by side (sources, formats and
types, pixel buffer methods, sizes), checks every read against an image
computed on the CPU, and names the fastest path for each goal")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://kestro.example.org/readspeed/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the programs link decide the dependencies, as dpkg-shlibdeps reads them. Vulkan's
# loader is opened at run time, so the sweep runs without it: recommended, with a driver.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libvulkan1, mesa-vulkan-drivers")
set(CPACK_STRIP_FILES ON)
include(CPack)
