# Writes the launcher's version source at build time, so the Git revision is
# current at every build without a reconfigure. The file is rewritten only when
# its text changes, so an unchanged tree rebuilds nothing.
#   cmake -DSOURCE_DIR=… -DOUTPUT=… -P write_version.cmake
set(revision "")
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
                  OUTPUT_VARIABLE revision OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
  if(failed)
    set(revision "")
  else()
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" status --porcelain --untracked-files=no
                    OUTPUT_VARIABLE changes ERROR_QUIET)
    if(changes)
      string(APPEND revision "-modificado")
    endif()
  endif()
endif()
set(text "// Written by cmake/write_version.cmake at build time.\n#include \"launcher/version.h\"\n\nnamespace launcher {\nconst char* const kRevision = \"${revision}\";\n}  // namespace launcher\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
