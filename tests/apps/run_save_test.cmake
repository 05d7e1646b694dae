# A game saved by corvane run and loaded again goes on exactly as the game played
# in one go: after its start line, `run --load F --days 2` prints the dated lines
# of `run --days 5` from the fourth day on.
# Run with -DCORVANE=<path of the corvane program> -DWORK=<a scratch folder>.

include(${CMAKE_CURRENT_LIST_DIR}/continuation.cmake)

set(save ${WORK}/run_save_test/slot.json)
file(REMOVE_RECURSE ${WORK}/run_save_test)

execute_process(COMMAND ${CORVANE} run --seed 77 --days 3 --checksums --save ${save}
                OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT EXISTS ${save})
  message(FATAL_ERROR "saving run failed with ${status}")
endif()
execute_process(COMMAND ${CORVANE} run --load ${save} --days 2 --checksums
                OUTPUT_VARIABLE loaded RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "loading run failed with ${status}")
endif()
execute_process(COMMAND ${CORVANE} run --seed 77 --days 5 --checksums
                OUTPUT_VARIABLE whole RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "uninterrupted run failed with ${status}")
endif()

expect_continuation("${loaded}" "${whole}" 1936-01-04)

# --seed and --load exclude each other; a missing save is a failure with its text.
execute_process(COMMAND ${CORVANE} run --seed 1 --load ${save} RESULT_VARIABLE status ERROR_QUIET OUTPUT_QUIET)
if(NOT status EQUAL 2)
  message(FATAL_ERROR "--seed with --load gave status ${status}")
endif()
execute_process(COMMAND ${CORVANE} run --load ${WORK}/run_save_test/none.json --days 1
                RESULT_VARIABLE status ERROR_VARIABLE error OUTPUT_QUIET)
if(NOT status EQUAL 1 OR NOT error STREQUAL "corvane run: ${WORK}/run_save_test/none.json: No such file or directory\n")
  message(FATAL_ERROR "loading a missing save gave status ${status}: ${error}")
endif()
file(REMOVE_RECURSE ${WORK}/run_save_test)
