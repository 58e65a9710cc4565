# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix thread
# model, so that std::thread and std::atomic behave as on Linux).
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake ...
# VANTREL_WIN_PREFIX (cache or environment) names the folder where
# scripts/build-windows-deps.sh installed FreeGLUT, GLEW, zlib and libpng.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VANTREL_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VANTREL_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VANTREL_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VANTREL_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${VANTREL_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${VANTREL_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT VANTREL_WIN_PREFIX AND DEFINED ENV{VANTREL_WIN_PREFIX})
  set(VANTREL_WIN_PREFIX $ENV{VANTREL_WIN_PREFIX})
endif()
set(VANTREL_WIN_PREFIX "${VANTREL_WIN_PREFIX}" CACHE PATH "Prefix of the cross-built libraries")
# Passed on to try_compile projects, which read this file again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VANTREL_WIN_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${VANTREL_MINGW_TRIPLET})
if(VANTREL_WIN_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${VANTREL_WIN_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
