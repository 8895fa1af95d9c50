# `cpack` makes vouchline_<version>_<arch>.deb with its control fields and
# library dependencies, holding exactly the tool's files, stripped. Unpacked,
# its binary reports its version and checks a project, and `man -l` shows its
# manual page.
# cmake -DBUILD_DIR=... -DBUILT=<the built vouchline> -DCPACK=... -DVERSION=... -DARCH=... -DWORK=... -DEXAMPLE=...
#   -DCOMPLETE=... -P package_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/out)
vl_run(_ 0 COMMAND ${CPACK} --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK}/out)
file(GLOB made RELATIVE ${WORK}/out ${WORK}/out/*.deb)
vl_expect_same_set("packages made" "${made}" "vouchline_${VERSION}_${ARCH}.deb")
set(deb ${WORK}/out/vouchline_${VERSION}_${ARCH}.deb)
file(SIZE ${deb} size)
message(STATUS "${deb}: ${size} bytes")

# Control fields.
foreach(field Package Version Architecture Section Maintainer Description Depends)
  vl_run(value 0 COMMAND dpkg-deb -f ${deb} ${field})
  string(STRIP "${value}" ${field})
endforeach()
set(problems "")
if(NOT Package STREQUAL "vouchline")
  list(APPEND problems "Package is '${Package}'")
endif()
if(NOT Version STREQUAL VERSION)
  list(APPEND problems "Version is '${Version}', not the project's ${VERSION}")
endif()
if(NOT Architecture STREQUAL ARCH)
  list(APPEND problems "Architecture is '${Architecture}'")
endif()
if(NOT Section STREQUAL "devel")
  list(APPEND problems "Section is '${Section}'")
endif()
if(NOT Maintainer MATCHES "^[^<]+ <[^@>]+@[^>]+>$")
  list(APPEND problems "Maintainer is '${Maintainer}', not 'Name <address>'")
endif()
if(NOT Description MATCHES "^[^\n]+\n [^\n]")
  list(APPEND problems "Description has no summary line and extended text: '${Description}'")
endif()
# dpkg-shlibdeps worked out the libraries the binary links.
foreach(library libc6 libstdc\\+\\+6 libfmt libtomlplusplus)
  if(NOT Depends MATCHES "(^|, )${library}[^,]* \\(>= ")
    list(APPEND problems "Depends '${Depends}' lacks a versioned ${library}")
  endif()
endforeach()
if(Depends MATCHES "libasan|libubsan")
  list(APPEND problems "Depends '${Depends}' names a sanitizer runtime")
endif()

# Contents: the tool's files and nothing else.
vl_run(listing 0 ENV LC_ALL=C COMMAND dpkg-deb -c ${deb})
string(REGEX MATCHALL "\n-[^\n]* \\./[^\n]+" entries "\n${listing}")
set(files "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE ".* \\./" "" path "${entry}")
  list(APPEND files "${path}")
endforeach()
vl_expect_same_set("files in the package and the tool's files" "${files}"
  "usr/bin/vouchline;usr/share/man/man1/vouchline.1;usr/share/bash-completion/completions/vouchline;usr/share/doc/vouchline/README.md;usr/share/doc/vouchline/LICENSE;usr/share/doc/vouchline/copyright")

# Unpacked: a stripped binary without debug sections that runs.
set(root ${WORK}/root)
vl_run(_ 0 COMMAND dpkg-deb -x ${deb} ${root})
set(exe ${root}/usr/bin/vouchline)
vl_run(sections 0 ENV LC_ALL=C COMMAND readelf -S -W ${exe})
if(sections MATCHES "\\.(debug_[a-z]+|symtab)")
  list(APPEND problems "the packaged binary has a .${CMAKE_MATCH_1} section: it is not stripped")
endif()
vl_run(dynamic 0 ENV LC_ALL=C COMMAND readelf -d ${exe})
if(dynamic MATCHES "NEEDED[^\n]*(libasan|libubsan|libtsan)")
  list(APPEND problems "the packaged binary links the sanitizer runtime ${CMAKE_MATCH_1}")
endif()
# The binary the package was made from: compiled optimised, without
# sanitizers (read from its debug information, which the package leaves out).
vl_run(units 0 ENV LC_ALL=C COMMAND readelf --debug-dump=info --dwarf-depth=1 ${BUILT})
string(REGEX MATCHALL "DW_AT_producer[^\n]*" producers "${units}")
if(NOT producers)
  message(STATUS "${BUILT} has no debug information: its compiler flags are not checked")
endif()
foreach(producer IN LISTS producers)
  if(NOT producer MATCHES " -O[23s]( |$)" OR producer MATCHES "-fsanitize")
    list(APPEND problems "${BUILT} was compiled unoptimised or with sanitizers: ${producer}")
    break()
  endif()
endforeach()

if(problems)
  list(JOIN problems "\n  " shown)
  message(FATAL_ERROR "${deb}:\n  ${shown}")
endif()

vl_run(printed 0 COMMAND ${exe} --version)
vl_expect_match("${printed}" "^vouchline ${VERSION}\n$" "the packaged binary's --version")

file(COPY ${EXAMPLE}/ DESTINATION ${WORK}/project)
vl_run(report 0 WORKING_DIRECTORY ${WORK}/project COMMAND ${exe} check)
vl_expect_match("${report}" "vouchline: ok: 0 findings; 2 of 2 requirements complete"
  "the packaged binary's report on the example project")
# A tag of an undeclared requirement now fails the run with its finding.
file(APPEND ${WORK}/project/src/lib.rs "\n// [impl->HELLO-404]\npub fn unknown() {}\n")
vl_run(report 1 WORKING_DIRECTORY ${WORK}/project COMMAND ${exe} check)
vl_expect_match("${report}" "src/lib.rs:[0-9]+: error\\[unknown_requirement\\]: HELLO-404"
  "the packaged binary's report on an undeclared requirement")

vl_render_manual(manual ${root}/usr/share/man/man1/vouchline.1)
vl_expect_match("${manual}" "NAME\n +vouchline - [^\n]+\n.*SYNOPSIS\n +vouchline [^\n]*check"
  "`man -l` on the packaged manual page")

vl_completions(offered ${root}/usr/share/bash-completion/completions/vouchline --j vouchline check)
vl_expect_same_set("packaged completion of `vouchline check --j<TAB>`" "${offered}" "--json")
