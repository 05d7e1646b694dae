# A game saved by corvane run and loaded again goes on exactly as the game played
# in one go: after its start line, `run --load F --days 2` prints the dated lines
# of `run --days 5` from the fourth day on.
# Run with -DCORVANE=<path of the corvane program> -DWORK=<a scratch folder>.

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

# The dated lines; the totals count from where each run began.
string(REGEX MATCHALL "[^\n]+" loaded_lines "${loaded}")
string(REGEX MATCHALL "[^\n]+" whole_lines "${whole}")
list(FILTER loaded_lines INCLUDE REGEX "^[0-9]")
list(FILTER whole_lines INCLUDE REGEX "^[0-9]")
list(POP_FRONT loaded_lines start)
if(NOT start MATCHES "^1936-01-04 alive ")
  message(FATAL_ERROR "unexpected start line of the loaded game: ${start}")
endif()
set(later "")
foreach(line IN LISTS whole_lines)
  string(SUBSTRING "${line}" 0 10 date)
  if(date STRGREATER "1936-01-04")
    list(APPEND later "${line}")
  endif()
endforeach()
if(NOT loaded_lines STREQUAL later)
  message(FATAL_ERROR "the loaded game differs:\n${loaded}\n--- expected after its start line:\n${whole}")
endif()

# --seed and --load exclude each other; a missing save is a failure with its text.
execute_process(COMMAND ${CORVANE} run --seed 1 --load ${save} RESULT_VARIABLE status ERROR_QUIET OUTPUT_QUIET)
if(NOT status EQUAL 2)
  message(FATAL_ERROR "--seed with --load gave status ${status}")
endif()
execute_process(COMMAND ${CORVANE} run --load ${WORK}/run_save_test/none.json --days 1
                RESULT_VARIABLE status ERROR_VARIABLE error OUTPUT_QUIET)
if(NOT status EQUAL 1 OR NOT error STREQUAL "I/O error: No such file or directory\n")
  message(FATAL_ERROR "loading a missing save gave status ${status}: ${error}")
endif()
file(REMOVE_RECURSE ${WORK}/run_save_test)
