# How a layer is declared. Sources are found by folder, so a new file needs no entry anywhere.

set(PV_STANDARD_HEADERS <algorithm> <array> <atomic> <cmath> <cstdint> <cstring> <functional> <limits> <map>
    <memory> <mutex> <numbers> <optional> <set> <span> <string> <string_view> <unordered_map> <unordered_set>
    <utility> <variant> <vector>)

file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/Empty.cpp CONTENT "")
add_library(pv_precompiled OBJECT ${PROJECT_BINARY_DIR}/Empty.cpp)
target_precompile_headers(pv_precompiled PRIVATE ${PV_STANDARD_HEADERS})

# pv_add_library(NAME FOLDERS folder... [EXCLUDING folder...] [USES lower-layer...] [PUBLIC|PRIVATE outside-library...]
# [OWN_OPTIONS]) makes pv_NAME. EXCLUDING names subfolders that are a library of their own. OWN_OPTIONS says that a
# private library brings compiler options of its own, as Qt does.
function(pv_add_library name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "OWN_OPTIONS" "" "FOLDERS;EXCLUDING;USES;PUBLIC;PRIVATE")
    list(TRANSFORM arg_FOLDERS APPEND /*.cpp OUTPUT_VARIABLE patterns)
    list(TRANSFORM arg_USES PREPEND pv_)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${patterns})
    foreach(excluded IN LISTS arg_EXCLUDING)
        list(FILTER sources EXCLUDE REGEX "/${excluded}/")
    endforeach()

    add_library(pv_${name} STATIC ${sources} ${PROJECT_BINARY_DIR}/Empty.cpp)
    target_include_directories(pv_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(pv_${name} PUBLIC ${arg_USES} ${arg_PUBLIC} PRIVATE ${arg_PRIVATE})
    if(NOT arg_PUBLIC AND NOT arg_OWN_OPTIONS) # Such libraries bring options that the precompiled header lacks.
        target_precompile_headers(pv_${name} REUSE_FROM pv_precompiled)
    endif()
    set_target_properties(pv_${name} PROPERTIES PV_FOLDERS "${arg_FOLDERS}" PV_EXCLUDED "${arg_EXCLUDING}")
    set_property(GLOBAL APPEND PROPERTY PV_LAYERS ${name})
endfunction()

# Makes a developers' program, named after its folder, of each subfolder of the current folder.
function(pv_add_program_per_folder prefix)
    file(GLOB mains CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} */main.cpp)
    foreach(main IN LISTS mains)
        cmake_path(GET main PARENT_PATH folder)
        file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp)
        add_executable(${prefix}${folder} ${sources})
        target_link_libraries(${prefix}${folder} PRIVATE ${ARGN})
    endforeach()
endfunction()

# pv_embed_stroke_font(TARGET JHF-FILE NAME HEADER) gives TARGET the header "generated/HEADER", which holds the lines of
# the stroke font file as the string NAME.
function(pv_embed_stroke_font target input name header)
    set(output ${PROJECT_BINARY_DIR}/generated/${header})
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DNAME=${name}
                -P ${PROJECT_SOURCE_DIR}/cmake/EmbedStrokeFont.cmake
        DEPENDS ${input} ${PROJECT_SOURCE_DIR}/cmake/EmbedStrokeFont.cmake
        COMMENT "Converting the stroke font ${input}")
    target_sources(${target} PRIVATE ${output})
    target_include_directories(${target} PRIVATE ${PROJECT_BINARY_DIR})
endfunction()
