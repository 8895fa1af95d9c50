# Whether this build may be packaged: only an optimised build without
# sanitizers, however they were asked for (the project's options, or flags
# given through CMAKE_CXX_FLAGS, CXXFLAGS or the linker flags).
cmake_minimum_required(VERSION 3.25)

# Sets <out> to why the build described by the current variables must not be
# packaged, or to "" when it may be.
function(vouchline_package_refusal out)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" type)
  set(flags "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${type}} ${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_EXE_LINKER_FLAGS_${type}}")
  set(reason "")
  if(VOUCHLINE_SANITIZE OR VOUCHLINE_FUZZ)
    set(reason "this build has sanitizers; package the default preset's build")
  elseif(flags MATCHES "(^| )-fsanitize=")
    set(reason "this build's compiler or linker flags ask for sanitizers (-fsanitize=); package a build without them")
  elseif(NOT CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release|MinSizeRel)$")
    set(reason "build type '${CMAKE_BUILD_TYPE}' is not optimised; package the default preset's build")
  else()
    # The last -O wins, as the compiler reads them.
    string(REGEX MATCHALL "(^| )-O[^ ]*" levels "${flags}")
    set(last "")
    if(levels)
      list(GET levels -1 last)
      string(STRIP "${last}" last)
    endif()
    if(last STREQUAL "-O0")
      set(reason "this build's compiler flags turn optimisation off (-O0); package the default preset's build")
    endif()
  endif()
  set(${out} "${reason}" PARENT_SCOPE)
endfunction()
