# Writes the header that names the commit the program is built from. Run at
# every build (not only at configure time), so a new commit is never shown
# with the old name; the file is rewritten only when its text changes, so
# an unchanged commit rebuilds nothing.
#   cmake -DSOURCE_DIR=<tree> -DOUTPUT=<header> -P buildinfo.cmake
set(commit "unknown")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse --short=7 HEAD
                  WORKING_DIRECTORY "${SOURCE_DIR}"
                  OUTPUT_VARIABLE head OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE status ERROR_QUIET)
  if(status EQUAL 0 AND NOT head STREQUAL "")
    set(commit "${head}")
  endif()
endif()
set(text "#pragma once\n#define QUORVANE_COMMIT \"${commit}\"\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
else()
  set(old "")
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
