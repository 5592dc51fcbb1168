# Shared CMake helpers: warning flags for our own code, module libraries,
# test executables and the third-party include folders.

# A developer's second build costs little: objects go through ccache when it is installed
# (LV_CCACHE=OFF turns it off), and native links use mold, or lld, when either is there.
macro(lv_build_speedups)
  option(LV_CCACHE "Compile through ccache when it is installed" ON)
  find_program(LV_CCACHE_PROGRAM ccache)
  if(LV_CCACHE AND LV_CCACHE_PROGRAM)
    # Paths below the checkout are hashed relative to it, so another clone of the tree hits too.
    # (The build folder is left out of the hash: debug information then names the folder of
    # whichever clone compiled the object first.)
    set(lv_ccache_env ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=true
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${LV_CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER ${lv_ccache_env})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${lv_ccache_env})
  endif()
  if(NOT WIN32)
    find_program(LV_MOLD mold)
    find_program(LV_LLD ld.lld)
    if(LV_MOLD)
      add_link_options(-fuse-ld=mold)
    elseif(LV_LLD)
      add_link_options(-fuse-ld=lld)
    endif()
  endif()
endmacro()

# Precompiled headers: the standard headers nearly every file includes, parsed once per target
# instead of once per file (and GoogleTest's for the test programs). LV_PCH=OFF builds
# without them, as the fuzz build always does, which shows a file missing an include. The
# Windows preset builds without them: with the headers precompiled, MinGW's GCC 12 at -O3
# reports string copies in vectors as out of bounds (-Warray-bounds) where they are not.
option(LV_PCH "Precompile the common standard headers per target" ON)
set(LV_PCH_STD <algorithm> <array> <cmath> <cstddef> <cstdint> <cstring> <expected> <functional>
    <memory> <optional> <span> <string> <string_view> <utility> <vector>)
function(lv_pch target)
  if(LV_PCH)
    target_precompile_headers(${target} PRIVATE ${LV_PCH_STD} ${ARGN})
  endif()
endfunction()

# Test programs are compiled without optimisation: what they test is the libraries, built
# as the product is; the tests' own code compiles in half the time at -O0.
function(lv_test_defaults target)
  lv_defaults(${target})
  lv_pch(${target} <gtest/gtest.h>)
  target_compile_options(${target} PRIVATE -O0)
endfunction()

function(lv_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  if(WIN32)
    target_compile_definitions(${target} PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
  endif()
endfunction()

# lv_module(<name> [DEPS <targets...>] [PUBLIC_LIBS <libs...>])
# Builds every .cpp of the calling folder (and its sub-folders) into a static
# library named <name>; the include root is src/.
function(lv_module name)
  cmake_parse_arguments(M "" "" "DEPS;PUBLIC_LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.S)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${M_DEPS} ${M_PUBLIC_LIBS} lv_third_party)
    lv_defaults(${name})
    lv_pch(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${M_DEPS} ${M_PUBLIC_LIBS} lv_third_party)
  endif()
endfunction()

# lv_test(<name> SOURCES <files...> DEPS <targets...>)
# One GoogleTest executable, its cases registered with ctest.
function(lv_test name)
  cmake_parse_arguments(T "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gtest_main lv_test_support)
  lv_test_defaults(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT
      "LV_SOURCE_DIR=${PROJECT_SOURCE_DIR};LV_FONT_DIR=${LV_FONT_DIR};XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-data")
endfunction()

function(lv_third_party_includes)
  set(tp ${CMAKE_BINARY_DIR}/third_party_include)
  file(MAKE_DIRECTORY ${tp})
  foreach(pkg stb nlohmann)
    if(NOT EXISTS ${tp}/${pkg})
      if(EXISTS /usr/include/${pkg})
        file(CREATE_LINK /usr/include/${pkg} ${tp}/${pkg} SYMBOLIC)
      else()
        message(FATAL_ERROR "/usr/include/${pkg} is missing: install libstb-dev and nlohmann-json3-dev")
      endif()
    endif()
  endforeach()
  add_library(lv_third_party INTERFACE)
  # stb headers are included as <stb_truetype.h> and nlohmann as <nlohmann/json.hpp>.
  target_include_directories(lv_third_party SYSTEM INTERFACE ${tp} ${tp}/stb)
endfunction()
