# `cmake --install` puts exactly the tool's files under the prefix: the
# binary, manual page, bash completion, README and licence; no test, suite,
# fuzz or bench program. The installed binary and completion work.
# cmake -DBUILD_DIR=... -DVERSION=... -DWORK=... -DCOMPLETE=... -P install_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

set(prefix ${WORK}/prefix)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
vl_run(_ 0 COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

set(expected
  bin/vouchline
  share/man/man1/vouchline.1
  share/bash-completion/completions/vouchline
  share/doc/vouchline/README.md
  share/doc/vouchline/LICENSE
  share/doc/vouchline/copyright)

file(STRINGS ${BUILD_DIR}/install_manifest.txt manifest)
set(listed "")
foreach(path IN LISTS manifest)
  string(REPLACE "${prefix}/" "" path "${path}")
  list(APPEND listed "${path}")
endforeach()
vl_expect_same_set("install_manifest.txt and the tool's files" "${listed}" "${expected}")
file(GLOB_RECURSE present LIST_DIRECTORIES false RELATIVE ${prefix} ${prefix}/*)
vl_expect_same_set("files under the prefix and the tool's files" "${present}" "${expected}")

vl_run(printed 0 COMMAND ${prefix}/bin/vouchline --version)
vl_expect_match("${printed}" "^vouchline ${VERSION}\n$" "the installed binary's version")
vl_completions(offered ${prefix}/share/bash-completion/completions/vouchline ch vouchline)
vl_expect_same_set("installed completion of `vouchline ch<TAB>`" "${offered}" "check")
file(READ ${prefix}/share/doc/vouchline/copyright copyright)
vl_expect_match("${copyright}" "\nLicense: Expat\n Permission is hereby granted"
  "the Debian copyright file")
