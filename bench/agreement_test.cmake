# Generates a 2 MB corpus, runs the checker on it and compares its JSON report
# with the ground truth. Arguments: CORPUS, CHECKER, AGREE, WORK.
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CORPUS} --seed 7 --size 2M --out ${WORK}/project
  RESULT_VARIABLE generated)
if(NOT generated EQUAL 0)
  message(FATAL_ERROR "corpus generator failed: ${generated}")
endif()
execute_process(COMMAND ${CHECKER} check --json
  WORKING_DIRECTORY ${WORK}/project
  OUTPUT_FILE ${WORK}/report.json
  RESULT_VARIABLE checked)
# The corpus has misplaced tags and unknown requirements, so findings (1) are
# expected; anything else is a failure of the run itself.
if(NOT checked EQUAL 1)
  message(FATAL_ERROR "checker exited with ${checked}, expected 1 (findings)")
endif()
execute_process(COMMAND ${AGREE} --report ${WORK}/report.json --truth ${WORK}/project/truth.tsv
  RESULT_VARIABLE agreed)
if(NOT agreed EQUAL 0)
  message(FATAL_ERROR "the report disagrees with the ground truth")
endif()
