# Runs `vantrel-cli inspect [DATA/PLAN]` and checks its exit status and that
# its output holds TEXT.
if(PLAN STREQUAL "")
  execute_process(COMMAND ${CLI} inspect RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
else()
  execute_process(COMMAND ${CLI} inspect "${DATA}/${PLAN}" RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
endif()
if(NOT status STREQUAL STATUS)
  message(FATAL_ERROR "exit status ${status}, expected ${STATUS}\n${out}${err}")
endif()
string(FIND "${out}${err}" "${TEXT}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "output lacks \"${TEXT}\"\n${out}${err}")
endif()
