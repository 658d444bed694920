# Regenerates the Unicode tables from the ICU installed here and compares the
# result with the committed file, byte for byte.
#   cmake -DGENERATOR=<gen_unicode_tables> -DCOMMITTED=<file> -DOUTPUT=<file> -P check_unicode_tables.cmake
get_filename_component(output_dir ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${output_dir})
execute_process(COMMAND ${GENERATOR} ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gen_unicode_tables failed (${status})")
endif()

# Another ICU release may carry another Unicode version: the committed tables
# are then not wrong, only older, so that is reported and not failed.
file(STRINGS ${OUTPUT} fresh_origin LIMIT_COUNT 1)
file(STRINGS ${COMMITTED} committed_origin LIMIT_COUNT 1)
if(NOT fresh_origin STREQUAL committed_origin)
  message("skipped: the committed tables say \"${committed_origin}\", this machine's ICU gives \"${fresh_origin}\"; "
          "rebuild the unicode_tables target to move them to it")
  return()
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${COMMITTED} RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "${COMMITTED} is not what ${fresh_origin} gives (see ${OUTPUT}): "
                      "rebuild the unicode_tables target and commit the result")
endif()
message(STATUS "the committed Unicode tables are what ICU gives")
