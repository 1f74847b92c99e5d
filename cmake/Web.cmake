# The browser build (emscripten; CMake preset "web", driven by scripts/web.sh).
#
# SDL2 and Bullet come from build/web-deps/prefix, built by scripts/web.sh from Debian's
# source packages. The header-only libraries (GLM, nlohmann-json, stb) are the machine's own,
# seen through a folder of links so that the rest of /usr/include stays out of the compile.
# GL comes from emscripten's GLES 3 headers instead of epoxy; the analytics uploader posts with
# the browser's fetch instead of libcurl; the editor's ImGui is not part of the page.

set(QUARROW_WEB_DEPS "${CMAKE_SOURCE_DIR}/build/web-deps/prefix" CACHE PATH "SDL2 and Bullet built for WebAssembly")
set(ENV{PKG_CONFIG_LIBDIR} "${QUARROW_WEB_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
link_directories("${QUARROW_WEB_DEPS}/lib")

set(host_headers "${CMAKE_BINARY_DIR}/host-headers")
file(MAKE_DIRECTORY "${host_headers}")
foreach(lib glm nlohmann stb)
    if(NOT EXISTS "${host_headers}/${lib}")
        file(CREATE_LINK "/usr/include/${lib}" "${host_headers}/${lib}" SYMBOLIC)
    endif()
endforeach()
include_directories(SYSTEM "${host_headers}")

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
# Stand-ins for what the desktop build takes from the system and the page does without.
add_library(PkgConfig::EPOXY INTERFACE IMPORTED)
add_library(PkgConfig::IMGUI INTERFACE IMPORTED)
add_library(PkgConfig::CURL INTERFACE IMPORTED)

# Exceptions are caught (content errors, command-line errors); coroutines are the older TS
# spelling in this toolchain's libc++.
add_compile_options(-fexceptions -fcoroutines-ts -Wno-deprecated-experimental-coroutine)
add_link_options(-fexceptions)

# quarrow_web_page(TARGET): links TARGET as the page build/web/TARGET.html with .js, .wasm and
# .data (the content folder, without its tools and notes).
function(quarrow_web_page target)
    set(web "${CMAKE_SOURCE_DIR}/src/app/web")
    set(platform "${CMAKE_SOURCE_DIR}/engine/platform/web")
    set_target_properties(${target} PROPERTIES SUFFIX ".html")
    target_link_options(${target} PRIVATE
        -sUSE_WEBGL2=1 -sFULL_ES3=1 -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
        -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -sFETCH=1 -lidbfs.js
        -sMINIFY_HTML=0   # Debian's emscripten calls its HTML minifier wrongly; the page is small anyway
        -sEXPORTED_RUNTIME_METHODS=FS,ENV
        "--shell-file=${web}/shell.html" "--pre-js=${platform}/pre.js"
        "--preload-file=${CMAKE_SOURCE_DIR}/data@/data"
        "--exclude-file=${CMAKE_SOURCE_DIR}/data/tools" "--exclude-file=*.md" "--exclude-file=*.py")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${web}/shell.html" "${platform}/pre.js")
    file(GLOB_RECURSE assets CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/data/*")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${assets})
endfunction()
