# corvane run --victory: the set-up line, the game over line on the day the game
# is decided, the run ending there with that world saved, and the usage errors.
# Run with -DCORVANE=<path of the corvane program> -DWORK=<a scratch folder>.

set(save ${WORK}/run_victory_test/over.json)
file(REMOVE_RECURSE ${WORK}/run_victory_test)

# An operation of two days is decided at its deadline, on the third of January,
# two days before the run would end.
execute_process(COMMAND ${CORVANE} run --victory operation --victory-days 2 --days 5 --save ${save}
                OUTPUT_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "corvane run --victory operation exited with ${status}:\n${out}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${out}")
list(LENGTH lines count)
# Four lines and the eight totals of the run.
if(NOT count EQUAL 12)
  message(FATAL_ERROR "expected 12 lines, got:\n${out}")
endif()
list(GET lines 0 setup)
list(GET lines 1 start)
list(GET lines 2 final)
list(GET lines 3 over)
if(NOT setup MATCHES "^victory: operation, [1-9][0-9]* objectives, deadline 1936-01-03$")
  message(FATAL_ERROR "unexpected set-up line: ${setup}")
endif()
if(NOT start MATCHES "^1936-01-01 alive " OR NOT final MATCHES "^1936-01-03 alive ")
  message(FATAL_ERROR "the run does not end on the day of the outcome:\n${out}")
endif()
if(NOT over MATCHES "^game over 1936-01-03: (alliance [12] wins|draw)$")
  message(FATAL_ERROR "unexpected game over line: ${over}")
endif()
file(READ ${save} saved)
if(NOT saved MATCHES "\"outcome\": *(\"Draw\"|{ *\"Won\")")
  message(FATAL_ERROR "the saved world holds no outcome")
endif()

# A coalition game is decided at its deadline of 1095 days at the latest.
execute_process(COMMAND ${CORVANE} run --victory coalition --days 1200
                OUTPUT_VARIABLE out RESULT_VARIABLE status)
string(REGEX MATCHALL "[^\n]+" lines "${out}")
list(GET lines 0 setup)
list(GET lines -9 over)
if(NOT status EQUAL 0 OR NOT setup MATCHES "^victory: coalition, [1-9][0-9]* objectives, deadline 1938-12-31$"
   OR NOT over MATCHES "^game over 193(6|7|8)-[0-9][0-9]-[0-9][0-9]: (alliance [0-9]+ wins|draw)$"
   OR out MATCHES "1939-")
  message(FATAL_ERROR "corvane run --victory coalition:\n${out}")
endif()

# Usage errors.
foreach(args "--victory;nonsense" "--victory-days;5" "--victory;front;--victory-days;soon"
        "--victory;operation;--load;${save}")
  execute_process(COMMAND ${CORVANE} run ${args} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT status EQUAL 2 OR NOT err MATCHES "usage: corvane run")
    message(FATAL_ERROR "corvane run ${args} gave ${status}:\n${err}")
  endif()
endforeach()
