# Read by cpack (CPACK_PROJECT_CONFIG_FILE): a package holds only an optimised
# build without sanitizers.
if(CPACK_VOUCHLINE_REFUSAL)
  message(FATAL_ERROR "vouchline: no package made: ${CPACK_VOUCHLINE_REFUSAL}")
endif()
