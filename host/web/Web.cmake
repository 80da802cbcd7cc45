# The web build (emcmake cmake -S . -B build-web): the same engine and game
# compiled with emscripten against the web backend, and the page around it.
# Needs the desktop build's generated resources (ZELVOR_RESOURCES), pugixml's
# source from Debian's source package (ZELVOR_PUGIXML_SOURCE) and Debian's stb
# headers.

set(ZELVOR_RESOURCES "${CMAKE_SOURCE_DIR}/build/resources" CACHE PATH
    "The generated resources to pack (the desktop build's resources folder)")
set(ZELVOR_PUGIXML_SOURCE "" CACHE PATH "pugixml's unpacked Debian source (holds src/pugixml.cpp)")
set(ZELVOR_STB_INCLUDE "/usr/include/stb" CACHE PATH "Debian's stb headers (libstb-dev)")
set(ZELVOR_SYSTEM_FONT "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf" CACHE
    FILEPATH "The face system font names map to (fonts-liberation)")

foreach(needed "${ZELVOR_PUGIXML_SOURCE}/src/pugixml.cpp" "${ZELVOR_STB_INCLUDE}/stb_truetype.h"
        "${ZELVOR_SYSTEM_FONT}" "${ZELVOR_RESOURCES}/plists/zelvor_levelDict.plist")
  if(NOT EXISTS "${needed}")
    message(FATAL_ERROR "The web build needs ${needed} (scripts/setup.sh --web makes or installs it)")
  endif()
endforeach()

add_library(zelvor_warnings INTERFACE)
target_compile_options(zelvor_warnings INTERFACE -Wall -Wextra -Werror -Wno-unused-parameter)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
set(CMAKE_CXX_FLAGS_RELEASE "-O3 -flto -DNDEBUG")

add_library(pugixml_web STATIC "${ZELVOR_PUGIXML_SOURCE}/src/pugixml.cpp")
target_include_directories(pugixml_web SYSTEM PUBLIC "${ZELVOR_PUGIXML_SOURCE}/src")

file(GLOB_RECURSE WEB_ENGINE_SRC CONFIGURE_DEPENDS
  engine/core/*.cpp engine/data/*.cpp engine/scene/*.cpp engine/actions/*.cpp
  engine/input/*.cpp engine/director/*.cpp engine/audio/*.cpp engine/render/*.cpp
  engine/backend/headless/*.cpp engine/backend/web/*.cpp)
add_library(zelvor_engine STATIC ${WEB_ENGINE_SRC})
target_include_directories(zelvor_engine PUBLIC ${CMAKE_SOURCE_DIR})
target_include_directories(zelvor_engine SYSTEM PRIVATE "${ZELVOR_STB_INCLUDE}")
# nlohmann-json (header only) from Debian, on its own: /usr/include as a whole
# would bring the system's C library in over emscripten's.
set(ZELVOR_JSON_INCLUDE "${CMAKE_BINARY_DIR}/json-include")
file(MAKE_DIRECTORY "${ZELVOR_JSON_INCLUDE}")
file(CREATE_LINK /usr/include/nlohmann "${ZELVOR_JSON_INCLUDE}/nlohmann" SYMBOLIC)
target_include_directories(zelvor_engine SYSTEM PRIVATE "${ZELVOR_JSON_INCLUDE}")
target_link_libraries(zelvor_engine PUBLIC zelvor_warnings PRIVATE pugixml_web)

file(GLOB_RECURSE WEB_GAME_SRC CONFIGURE_DEPENDS
  common/*.cpp app/*.cpp game/*.cpp elements/*.cpp play/*.cpp ui/*.cpp editor/*.cpp online/*.cpp)
add_library(zelvor_game STATIC ${WEB_GAME_SRC})
target_link_libraries(zelvor_game PUBLIC zelvor_engine)
target_compile_definitions(zelvor_game PRIVATE ZELVOR_RATE_PAGE_URL="${ZELVOR_RATE_PAGE_URL}")
# The C library here has no arc4random; the backend brings one.
target_compile_options(zelvor_game PRIVATE
  "SHELL:-include ${CMAKE_SOURCE_DIR}/engine/backend/web/LibcCompat.h")

# The editor's Verify runs the block validator in a worker: the climb search
# without the tools' SDL parts.
file(GLOB WEB_CLIMB_SRC CONFIGURE_DEPENDS tools/validate/*.cpp)
list(FILTER WEB_CLIMB_SRC EXCLUDE REGEX ".*/(main|HeadlessGame|BlockSheet)\\.cpp$")
add_executable(zelvor host/web/WebMain.cpp host/Session.cpp host/FrameTiming.cpp host/Trace.cpp
  host/InputScript.cpp host/Options.cpp host/StartScene.cpp host/Reframe.cpp host/BestRun.cpp
  host/OnlineHost.cpp host/Watch.cpp host/VerifyAnswer.cpp ${WEB_CLIMB_SRC})
target_link_libraries(zelvor PRIVATE zelvor_game)
set_target_properties(zelvor PROPERTIES SUFFIX ".js")

# Only what a browser window lays out for: the 2048-wide art stays on the
# desktop. The two 1x folders hold the same pictures (finish.mjs checks): the
# package carries one and the page links the other to it. The sounds are
# fetched after the first frame, beside the page.
set(WEB_PACK
  --preload-file "${ZELVOR_RESOURCES}/ipad@/resources/ipad"
  --preload-file "${ZELVOR_RESOURCES}/fonts@/resources/fonts"
  --preload-file "${ZELVOR_RESOURCES}/plists@/resources/plists"
  --preload-file "${ZELVOR_SYSTEM_FONT}@/system-fonts/LiberationSans-Regular.ttf")
string(JOIN " " WEB_PACK_FLAGS ${WEB_PACK})
set(WEB_LIBRARY "${CMAKE_SOURCE_DIR}/host/web/library_zelvor.js")
target_link_options(zelvor PRIVATE
  "SHELL:${WEB_PACK_FLAGS}"
  "SHELL:--js-library ${WEB_LIBRARY}"
  -lidbfs.js
  -sENVIRONMENT=web,worker
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=67108864
  -sMIN_WEBGL_VERSION=1
  -sMAX_WEBGL_VERSION=1
  "SHELL:-s EXPORTED_FUNCTIONS=_main,_malloc,_free"
  "SHELL:-s EXPORTED_RUNTIME_METHODS=FS,IDBFS,ccall,UTF8ToString,stringToUTF8,lengthBytesUTF8,addRunDependency,removeRunDependency")
# New pictures in the resources pack the package again.
set_property(TARGET zelvor APPEND PROPERTY LINK_DEPENDS "${WEB_LIBRARY}"
  "${ZELVOR_RESOURCES}/.generated")

# The page beside the program.
file(GLOB WEB_PAGE CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/host/web/page/*)
add_custom_target(zelvor_page ALL
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${WEB_PAGE} ${CMAKE_BINARY_DIR}/
  DEPENDS ${WEB_PAGE}
  COMMENT "Copying the page"
  VERBATIM)

# The service worker, the build's version, the files fetched later and the
# compressed copies the server sends.
find_program(ZELVOR_NODE node REQUIRED)
set(ZELVOR_WEB_SERVERS "" CACHE STRING
    "Servers (origins, space-separated) a page's ?server= may name besides its own origin")
add_custom_target(zelvor_finish ALL
  COMMAND ${ZELVOR_NODE} ${CMAKE_SOURCE_DIR}/host/web/finish.mjs --build ${CMAKE_BINARY_DIR}
          --resources ${ZELVOR_RESOURCES} --source ${CMAKE_SOURCE_DIR}/host/web
          --servers "${ZELVOR_WEB_SERVERS}"
  COMMENT "Finishing the web build (service worker, compressed copies)"
  VERBATIM)
add_dependencies(zelvor_finish zelvor zelvor_page)
