# Writes the source revision header: the commit checked out in SOURCE_DIR
# (git rev-parse HEAD), or "unknown" outside a git checkout or without git.
# Run at every build (see CMakeLists.txt), so that a build after a new
# commit records it; the header is rewritten only when the revision changed,
# so an unchanged one recompiles nothing.
#   cmake -DSOURCE_DIR=... -DOUTPUT=.../source_revision.h -P source_revision.cmake
set(revision "unknown")
find_program(GIT_PROGRAM git)
if(GIT_PROGRAM)
  execute_process(
    COMMAND "${GIT_PROGRAM}" -C "${SOURCE_DIR}" rev-parse --verify --quiet HEAD
    RESULT_VARIABLE status
    OUTPUT_VARIABLE head
    ERROR_QUIET
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  # A folder inside some other checkout is not this project's checkout: the
  # top level must be SOURCE_DIR itself.
  execute_process(
    COMMAND "${GIT_PROGRAM}" -C "${SOURCE_DIR}" rev-parse --show-toplevel
    RESULT_VARIABLE top_status
    OUTPUT_VARIABLE top
    ERROR_QUIET
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(status EQUAL 0 AND top_status EQUAL 0 AND head MATCHES "^[0-9a-f]+$")
    file(REAL_PATH "${SOURCE_DIR}" source_real)
    file(REAL_PATH "${top}" top_real)
    if(source_real STREQUAL top_real)
      set(revision "${head}")
    endif()
  endif()
endif()
set(content "// Generated at build time by cmake/source_revision.cmake; do not edit.
#pragma once

inline constexpr const char source_revision[] = \"${revision}\";
")
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL content)
  file(WRITE "${OUTPUT}" "${content}")
endif()
