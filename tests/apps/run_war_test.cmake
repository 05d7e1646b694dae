# corvane run --war: the border wars are there from the start line, the run is
# the same twice, and a --war game saved at day 60 and loaded again (without
# --war: the save carries its wars, while applying it again would bring back
# the wars ended by peace in between) goes on exactly as the game played in one
# go. A game saved at peace and loaded with --war starts at war.
# Run with -DCORVANE=<path of the corvane program> -DWORK=<a scratch folder>.

include(${CMAKE_CURRENT_LIST_DIR}/continuation.cmake)

set(save ${WORK}/run_war_test/slot.json)
file(REMOVE_RECURSE ${WORK}/run_war_test)

foreach(pass first second)
  execute_process(COMMAND ${CORVANE} run --war --days 120 --checksums
                  OUTPUT_VARIABLE out_${pass} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "corvane run --war exited with ${status}")
  endif()
endforeach()
if(NOT out_first STREQUAL out_second)
  message(FATAL_ERROR "two runs differ:\n${out_first}\n---\n${out_second}")
endif()
string(REGEX MATCHALL "[^\n]+" whole_lines "${out_first}")
list(GET whole_lines 0 start)
if(NOT start MATCHES "^1936-01-01 alive [0-9]+ wars [1-9][0-9]* divisions ")
  message(FATAL_ERROR "no wars at the start: ${start}")
endif()

execute_process(COMMAND ${CORVANE} run --war --days 60 --checksums --save ${save}
                OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT EXISTS ${save})
  message(FATAL_ERROR "saving run failed with ${status}")
endif()
execute_process(COMMAND ${CORVANE} run --load ${save} --days 60 --checksums
                OUTPUT_VARIABLE loaded RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "loading run failed with ${status}")
endif()

# Day 60 of 1936 ends on the first of March.
expect_continuation("${loaded}" "${out_first}" 1936-03-01)

# Three days of a new game see no war; loaded with --war, the game starts at war.
execute_process(COMMAND ${CORVANE} run --days 3 --save ${save} OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "saving the peaceful run failed with ${status}")
endif()
execute_process(COMMAND ${CORVANE} run --load ${save} --war --days 0
                OUTPUT_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT out MATCHES "^1936-01-04 alive [0-9]+ wars [1-9][0-9]* divisions ")
  message(FATAL_ERROR "loading with --war gave status ${status}:\n${out}")
endif()
file(REMOVE_RECURSE ${WORK}/run_war_test)
