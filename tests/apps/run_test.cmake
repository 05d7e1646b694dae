# corvane run is deterministic: the same command gives the same lines twice, and
# its first line carries the checksum that new-world reports for the same seed.
# Run with -DCORVANE=<path of the corvane program>.

set(seed 4242)
foreach(pass first second)
  execute_process(COMMAND ${CORVANE} run --seed ${seed} --days 3 --checksums
                  OUTPUT_VARIABLE out_${pass} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "corvane run exited with ${status}")
  endif()
endforeach()
if(NOT out_first STREQUAL out_second)
  message(FATAL_ERROR "two runs differ:\n${out_first}\n---\n${out_second}")
endif()

# The start, three days and the final world.
string(REGEX MATCHALL "[^\n]+" lines "${out_first}")
list(LENGTH lines count)
if(NOT count EQUAL 5)
  message(FATAL_ERROR "expected 5 lines, got:\n${out_first}")
endif()
list(GET lines 0 start)
if(NOT start MATCHES "^1936-01-01 alive [0-9]+ wars 0 divisions [0-9]+ checksum ([0-9a-f]+)$")
  message(FATAL_ERROR "unexpected first line: ${start}")
endif()
set(run_sum ${CMAKE_MATCH_1})
list(GET lines 3 third_day)
list(GET lines 4 final)
if(NOT third_day MATCHES "^1936-01-04 ([0-9a-f]+)$")
  message(FATAL_ERROR "unexpected day line: ${third_day}")
endif()
if(NOT final MATCHES "^1936-01-04 alive .* checksum ${CMAKE_MATCH_1}$")
  message(FATAL_ERROR "the last day and the final world disagree:\n${out_first}")
endif()

execute_process(COMMAND ${CORVANE} new-world --seed ${seed} OUTPUT_VARIABLE world RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT world MATCHES "checksum: ([0-9a-f]+)")
  message(FATAL_ERROR "corvane new-world failed:\n${world}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL run_sum)
  message(FATAL_ERROR "new-world reports ${CMAKE_MATCH_1}, run starts at ${run_sum}")
endif()
