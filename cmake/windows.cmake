# The Windows build: libraries, runtime sources and links. Included by the
# top CMakeLists.txt when WIN32 is set, whether cross-compiled from Linux
# (cmake/mingw-w64-x86_64.cmake with the libraries of
# scripts/build-windows-deps.sh) or built on Windows with MSYS2's mingw-w64
# packages of FreeGLUT, GLEW, libpng and nlohmann-json.

find_package(Threads REQUIRED)
find_package(OpenGL REQUIRED)

# FreeGLUT: its CMake package names a static and a shared library; the
# static one needs FREEGLUT_STATIC where its header is read.
find_package(FreeGLUT CONFIG QUIET)
if(TARGET FreeGLUT::freeglut_static)
  set(VANTREL_GLUT FreeGLUT::freeglut_static)
  set(VANTREL_GLUT_DEFINITIONS FREEGLUT_STATIC)
elseif(TARGET FreeGLUT::freeglut)
  set(VANTREL_GLUT FreeGLUT::freeglut)
else()
  find_path(VANTREL_GLUT_INCLUDE GL/freeglut.h REQUIRED)
  find_library(VANTREL_GLUT_LIBRARY NAMES freeglut_static freeglut REQUIRED)
  set(VANTREL_GLUT ${VANTREL_GLUT_LIBRARY})
  if(VANTREL_GLUT_LIBRARY MATCHES "freeglut_static")
    set(VANTREL_GLUT_DEFINITIONS FREEGLUT_STATIC)
  endif()
endif()

# GLEW: libglew32.a is the static library (GLEW_STATIC), libglew32.dll.a
# the import library of the DLL.
find_path(VANTREL_GLEW_INCLUDE GL/glew.h REQUIRED)
find_library(VANTREL_GLEW_LIBRARY NAMES glew32 glew32s REQUIRED)
if(NOT VANTREL_GLEW_LIBRARY MATCHES "\\.dll\\.a$")
  list(APPEND VANTREL_GLUT_DEFINITIONS GLEW_STATIC)
endif()

find_package(PNG REQUIRED)
find_package(nlohmann_json 3 REQUIRED)

# One executable without DLLs of the compiler's own, so that it runs from
# any folder.
add_link_options(-static -static-libgcc -static-libstdc++)
# localtime_r and the other POSIX-named calls of the runtime's C library.
add_compile_definitions(_POSIX_THREAD_SAFE_FUNCTIONS)

# The runtime's sources (the build has taken the X11 backend's folder out).
function(vantrel_windows_runtime_sources sources_var)
  set(sources ${${sources_var}})
  # The files that read the Windows headers (the backend's, and those that
  # read FreeGLUT's or GLEW's headers, which bring them in) read them first
  # without the macros that clash with the platform layer's names.
  foreach(source ${sources})
    file(STRINGS ${source} gl_includes REGEX "#include <GL/")
    if(gl_includes OR source MATCHES "/runtime/platform/win32/")
      set_source_files_properties(${source} PROPERTIES COMPILE_OPTIONS
        "-include;${PROJECT_SOURCE_DIR}/runtime/platform/win32/windows_names.h")
    endif()
  endforeach()
  set(${sources_var} ${sources} PARENT_SCOPE)
endfunction()

# The platform library holds the window backend (FreeGLUT, GDI, the
# multimedia timer); the display library draws with GLEW and GL.
function(vantrel_windows_platform_links target)
  target_compile_definitions(${target} PRIVATE ${VANTREL_GLUT_DEFINITIONS})
  target_link_libraries(${target}
    PRIVATE ${VANTREL_GLUT} OpenGL::GLU OpenGL::GL gdi32 winmm advapi32)
endfunction()

function(vantrel_windows_display_links target)
  target_include_directories(${target} PRIVATE ${VANTREL_GLEW_INCLUDE})
  target_compile_definitions(${target} PRIVATE ${VANTREL_GLUT_DEFINITIONS})
  target_link_libraries(${target}
    PRIVATE ${VANTREL_GLEW_LIBRARY} OpenGL::GLU OpenGL::GL)
endfunction()

# The Windows test suite (tests/windows/, run under Wine from Linux) starts
# the program and two of the small test programs, built for Windows here.
option(VANTREL_WINDOWS_TEST_PROGRAMS "Build the test programs the Windows suite starts" ON)
function(vantrel_windows_test_programs)
  if(NOT VANTREL_WINDOWS_TEST_PROGRAMS)
    return()
  endif()
  foreach(name keyboard_probe portable_scenarios)
    add_executable(${name} ${PROJECT_SOURCE_DIR}/tests/programs/${name}.cpp)
    target_link_libraries(${name} PRIVATE vantrel_startup)
  endforeach()
  add_executable(box_text ${PROJECT_SOURCE_DIR}/tests/windows/programs/box_text.cpp)
endfunction()
