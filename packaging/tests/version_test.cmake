# One version, the one project() sets: `vouchline --version` prints it and the
# JSON report's tool.version carries it. The example project passes.
# cmake -DCHECKER=... -DVERSION=... -DEXAMPLE=examples/hello -P version_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

vl_run(printed 0 COMMAND ${CHECKER} --version)
if(NOT printed STREQUAL "vouchline ${VERSION}\n")
  message(FATAL_ERROR "`vouchline --version` printed \"${printed}\", "
    "expected \"vouchline ${VERSION}\" (the version in the top CMakeLists.txt)")
endif()

vl_run(report 0 WORKING_DIRECTORY ${EXAMPLE} COMMAND ${CHECKER} check --json)
string(JSON name GET "${report}" tool name)
string(JSON reported GET "${report}" tool version)
if(NOT name STREQUAL "vouchline" OR NOT reported STREQUAL VERSION)
  message(FATAL_ERROR "the JSON report's tool is ${name} ${reported}, expected vouchline ${VERSION}")
endif()
