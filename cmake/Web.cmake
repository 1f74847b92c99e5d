# The browser build (emscripten; CMake preset "web", driven by scripts/web.sh).
#
# SDL2 and Bullet come from build/web-deps/prefix, built by scripts/web.sh from Debian's
# source packages. The header-only libraries (GLM, nlohmann-json, stb) are the machine's own,
# seen through a folder of links so that the rest of /usr/include stays out of the compile.
# GL comes from emscripten's GLES 3 headers instead of epoxy; the analytics uploader posts with
# the browser's fetch instead of libcurl.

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
add_library(PkgConfig::CURL INTERFACE IMPORTED)

# Dear ImGui (the editor's panels) from Debian's source package, which scripts/web.sh unpacks
# beside SDL2's; the headers the code includes are the machine's own of the same release.
file(GLOB imgui_dirs LIST_DIRECTORIES true "${CMAKE_SOURCE_DIR}/build/web-deps/src/imgui_*")
list(FILTER imgui_dirs EXCLUDE REGEX "\\.(dsc|xz|gz)$")
list(GET imgui_dirs 0 imgui_src)
if(NOT EXISTS "${imgui_src}/imgui.cpp")
    message(FATAL_ERROR "Dear ImGui's sources are not in build/web-deps/src: run scripts/web.sh")
endif()
add_library(quarrow_web_imgui STATIC
    "${imgui_src}/imgui.cpp" "${imgui_src}/imgui_draw.cpp" "${imgui_src}/imgui_tables.cpp"
    "${imgui_src}/imgui_widgets.cpp" "${imgui_src}/imgui_demo.cpp"
    "${imgui_src}/backends/imgui_impl_sdl.cpp" "${imgui_src}/backends/imgui_impl_opengl3.cpp")
target_include_directories(quarrow_web_imgui PRIVATE "${imgui_src}" "${QUARROW_WEB_DEPS}/include/SDL2")
target_compile_definitions(quarrow_web_imgui PRIVATE IMGUI_IMPL_OPENGL_ES3)
add_library(PkgConfig::IMGUI INTERFACE IMPORTED)
set_target_properties(PkgConfig::IMGUI PROPERTIES INTERFACE_LINK_LIBRARIES quarrow_web_imgui)

# Exceptions are caught (content errors, command-line errors), as WebAssembly's own exceptions
# (no JavaScript trampoline around every call that may throw: a smaller, faster page); coroutines
# are the older TS spelling in this toolchain's libc++. The page is built for size.
add_compile_options(-fwasm-exceptions -fcoroutines-ts -Wno-deprecated-experimental-coroutine -Oz)
add_link_options(-fwasm-exceptions -Oz)

# The page's fonts hold only the glyphs the game draws: Latin, digits and punctuation (the
# editor, which needs Cyrillic, is not played in the page).
find_program(QUARROW_PYFTSUBSET pyftsubset REQUIRED)
set(QUARROW_WEB_FONTS "${CMAKE_BINARY_DIR}/fonts")
set(QUARROW_WEB_GLYPHS "U+0020-007E,U+00A0-017F,U+2010-2027,U+2030-203A,U+20AC,U+2122,U+2190-2195,U+2212,U+2715")
set(web_fonts)
foreach(font DejaVuSans DejaVuSans-Bold)
    add_custom_command(OUTPUT "${QUARROW_WEB_FONTS}/${font}.ttf"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${QUARROW_WEB_FONTS}"
        COMMAND ${QUARROW_PYFTSUBSET} "${CMAKE_SOURCE_DIR}/data/fonts/${font}.ttf" "--unicodes=${QUARROW_WEB_GLYPHS}"
                --layout-features=kern --no-hinting --desubroutinize "--output-file=${QUARROW_WEB_FONTS}/${font}.ttf"
        DEPENDS "${CMAKE_SOURCE_DIR}/data/fonts/${font}.ttf"
        COMMENT "Fonts: ${font} with the page's glyphs only" VERBATIM)
    list(APPEND web_fonts "${QUARROW_WEB_FONTS}/${font}.ttf")
endforeach()
# The fonts' licence travels with them.
add_custom_command(OUTPUT "${QUARROW_WEB_FONTS}/LICENSE-DejaVu.txt"
    COMMAND ${CMAKE_COMMAND} -E copy "${CMAKE_SOURCE_DIR}/data/fonts/LICENSE-DejaVu.txt" "${QUARROW_WEB_FONTS}/"
    DEPENDS "${CMAKE_SOURCE_DIR}/data/fonts/LICENSE-DejaVu.txt" VERBATIM)
list(APPEND web_fonts "${QUARROW_WEB_FONTS}/LICENSE-DejaVu.txt")
add_custom_target(quarrow_web_fonts DEPENDS ${web_fonts})

# quarrow_web_page(TARGET): links TARGET as the page build/web-build/page/TARGET.html with .js,
# .wasm and .data (the content folder, without its tools and notes, with the page's fonts);
# scripts/web.sh makes the page that is served (build/web) from them.
function(quarrow_web_page target)
    set(web "${CMAKE_SOURCE_DIR}/src/app/web")
    set(platform "${CMAKE_SOURCE_DIR}/engine/platform/web")
    set_target_properties(${target} PROPERTIES SUFFIX ".html")
    # SDL's audio calls these two of emscripten's library from its JavaScript (a file: the
    # names begin with a dollar sign, which no command line keeps).
    set(library_funcs "${CMAKE_BINARY_DIR}/library-funcs.json")
    file(WRITE "${library_funcs}" "[\"$autoResumeAudioContext\", \"$dynCall\"]\n")
    target_link_options(${target} PRIVATE
        -sUSE_WEBGL2=1 -sFULL_ES3=1 -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
        -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -sFETCH=1 -lidbfs.js
        -sMINIFY_HTML=0   # Debian's emscripten calls its HTML minifier wrongly; the page is small anyway
        -sEXPORTED_RUNTIME_METHODS=FS,ENV
        "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${library_funcs}"
        "--shell-file=${web}/shell.html" "--pre-js=${platform}/pre.js"
        "--preload-file=${CMAKE_SOURCE_DIR}/data@/data" "--preload-file=${QUARROW_WEB_FONTS}@/data/fonts"
        "--exclude-file=${CMAKE_SOURCE_DIR}/data/tools" "--exclude-file=${CMAKE_SOURCE_DIR}/data/fonts"
        "--exclude-file=*.md" "--exclude-file=*.py")
    add_dependencies(${target} quarrow_web_fonts)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${web}/shell.html" "${platform}/pre.js" ${web_fonts})
    file(GLOB_RECURSE assets CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/data/*")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${assets})
endfunction()
