# The libraries that Plotvane calls. scripts/packages.txt names their Debian packages.

find_package(EXPAT REQUIRED)
find_package(Fontconfig REQUIRED)
find_package(Freetype REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
find_package(OpenSSL 3 REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
pkg_check_modules(HarfBuzz REQUIRED IMPORTED_TARGET harfbuzz)
pkg_check_modules(Minizip REQUIRED IMPORTED_TARGET minizip)

# Imports NAME::NAME for a library that ships no CMake or pkg-config description.
function(pv_import_library name header)
    find_path(${name}_INCLUDE_DIR ${header} REQUIRED)
    find_library(${name}_LIBRARY NAMES ${ARGN} REQUIRED)
    add_library(${name}::${name} UNKNOWN IMPORTED)
    set_target_properties(${name}::${name} PROPERTIES
        IMPORTED_LOCATION ${${name}_LIBRARY} INTERFACE_INCLUDE_DIRECTORIES ${${name}_INCLUDE_DIR})
endfunction()

pv_import_library(Clipper polyclipping/clipper.hpp polyclipping)
pv_import_library(FreeImage FreeImage.h freeimage)
pv_import_library(Sisl sisl.h libsisl.a sisl)
