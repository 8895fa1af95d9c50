# cpack refuses a build whose sanitizers came through CMAKE_CXX_FLAGS: the
# project is configured with them (nothing is compiled) and cpack must stop
# before making a package.
# cmake -DSOURCE_DIR=... -DGENERATOR=... -DCPACK=... -DWORK=... -P refusal_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

file(REMOVE_RECURSE ${WORK})
vl_run(_ 0 COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK}/build -G ${GENERATOR}
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS=-fsanitize=address -DVOUCHLINE_BENCHMARKS=OFF)
execute_process(COMMAND ${CPACK} --config ${WORK}/build/CPackConfig.cmake -B ${WORK}/out
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
string(REGEX REPLACE "[ \t\n]+" " " said "${out}${err}")
if(rc EQUAL 0 OR NOT "${said}" MATCHES "vouchline: no package made: this build's compiler or linker flags ask for sanitizers")
  message(FATAL_ERROR "cpack on a build with -fsanitize in CMAKE_CXX_FLAGS exited ${rc}:\n${out}${err}")
endif()
file(GLOB made ${WORK}/out/*.deb)
if(made)
  message(FATAL_ERROR "cpack made ${made} from a build with sanitizers")
endif()
