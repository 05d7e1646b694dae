# expect_continuation(LOADED WHOLE START): a game loaded from a save goes on
# exactly as the game played in one go. LOADED is the output of the loaded run,
# WHOLE that of the uninterrupted one, START the date (YYYY-MM-DD) of the loaded
# run's start line. Only the dated lines are compared: the totals count from
# where each run began.
function(expect_continuation loaded whole start)
  string(REGEX MATCHALL "[^\n]+" loaded_lines "${loaded}")
  string(REGEX MATCHALL "[^\n]+" whole_lines "${whole}")
  list(FILTER loaded_lines INCLUDE REGEX "^[0-9]")
  list(FILTER whole_lines INCLUDE REGEX "^[0-9]")
  list(POP_FRONT loaded_lines first)
  if(NOT first MATCHES "^${start} alive ")
    message(FATAL_ERROR "unexpected start line of the loaded game: ${first}")
  endif()
  set(later "")
  foreach(line IN LISTS whole_lines)
    string(SUBSTRING "${line}" 0 10 date)
    if(date STRGREATER "${start}")
      list(APPEND later "${line}")
    endif()
  endforeach()
  if(NOT loaded_lines STREQUAL later)
    message(FATAL_ERROR "the loaded game differs:\n${loaded}\n--- expected after its start line:\n${whole}")
  endif()
endfunction()
