# The helpers every folder's CMakeLists.txt uses.

# kestro_include(TARGET SCOPE NAME): the calling folder on the include path of a library
# (PRIVATE) or of it and all that link it (PUBLIC), as NAME: "stats/stats.h" is found where a
# library may use it and nowhere else. The folder is linked into an include folder of the
# library's own under the name its headers are included by, so that where the folder sits in the
# tree changes no include line.
function(kestro_include target scope name)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  get_filename_component(parent ${root}/${name} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${name} SYMBOLIC)
  target_include_directories(${target} ${scope} ${root})
endfunction()

# kestro_module([SUBFOLDER...]): the calling folder (or the subfolders named) hold the program's
# own sources: the clang-format test, the static checks and clang-tidy's header filter read them
# from the list CMake writes to modules.txt in the build folder.
function(kestro_module)
  file(RELATIVE_PATH here ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(folders ${ARGN})
  if(NOT folders)
    set(folders .)
  endif()
  foreach(folder ${folders})
    if(folder STREQUAL ".")
      set_property(GLOBAL APPEND PROPERTY KESTRO_MODULES ${here})
    else()
      set_property(GLOBAL APPEND PROPERTY KESTRO_MODULES ${here}/${folder})
    endif()
  endforeach()
endfunction()

# kestro_no_graphics_api(TARGET): headers of GL's, EGL's, GLX's, Vulkan's, volk's and Direct3D's
# names come first on the target's include path and stop its build.
function(kestro_no_graphics_api target)
  target_include_directories(${target} BEFORE PRIVATE ${PROJECT_SOURCE_DIR}/cmake/nographicsapi)
endfunction()
