# The manual page and the bash completion keep up with the checker: every
# subcommand and option that `vouchline --help` and `vouchline check --help`
# name is in the page and offered by the completion (which offers nothing
# else), and the page names every manifest section and key, finding code and
# exit code that the sources declare.
# cmake -DCHECKER=... -DMANPAGE=... -DCOMPLETION=... -DCOMPLETE=... -DSOURCES=src/vouchline
#   -P manual_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

vl_render_manual(page ${MANPAGE})
string(REGEX REPLACE "[ \t\n]+" " " page " ${page} ")

# True in <out> when <word> stands in the page as a whole word (not inside a
# longer option or identifier).
function(page_names out word)
  if(word STREQUAL "")
    message(FATAL_ERROR "an empty name to look for in the manual page")
  endif()
  string(REGEX REPLACE "([][.*+?^$()|\\\\])" "\\\\\\1" quoted "${word}")
  if(page MATCHES "[^-A-Za-z0-9_]${quoted}[^-A-Za-z0-9_]")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

set(missing "")
macro(require_in_page what word)
  page_names(found "${word}")
  if(NOT found)
    list(APPEND missing "${what} ${word}")
  endif()
endmacro()

# Options (first column of the "Options:" block) and subcommands (first column
# of the "Subcommands:" block) of one help text.
function(help_entries help options_out subcommands_out)
  string(REPLACE "\n" ";" lines "${help}")
  set(block "")
  set(options "")
  set(subcommands "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z]+):$")
      set(block "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^  +([^ ]+)")
      set(entry "${CMAKE_MATCH_1}")
      if(block STREQUAL "Options")
        string(REPLACE "," ";" names "${entry}")
        list(APPEND options ${names})
      elseif(block STREQUAL "Subcommands")
        list(APPEND subcommands "${entry}")
      endif()
    elseif(line STREQUAL "")
      set(block "")
    endif()
  endforeach()
  set(${options_out} "${options}" PARENT_SCOPE)
  set(${subcommands_out} "${subcommands}" PARENT_SCOPE)
endfunction()

vl_run(top_help 0 COMMAND ${CHECKER} --help)
help_entries("${top_help}" top_options subcommands)
if(NOT top_options OR NOT subcommands)
  message(FATAL_ERROR "no options or subcommands read from `vouchline --help`:\n${top_help}")
endif()
foreach(word IN LISTS top_options subcommands)
  require_in_page("help names" "${word}")
endforeach()
vl_completions(offered ${COMPLETION} "" vouchline)
vl_expect_same_set("completions of `vouchline <TAB>` and the commands and options of --help"
  "${offered}" "${top_options};${subcommands}")

foreach(subcommand IN LISTS subcommands)
  vl_run(help 0 COMMAND ${CHECKER} ${subcommand} --help)
  help_entries("${help}" options nested)
  if(NOT options)
    message(FATAL_ERROR "no options read from `vouchline ${subcommand} --help`:\n${help}")
  endif()
  foreach(word IN LISTS options)
    require_in_page("`${subcommand} --help` names" "${word}")
  endforeach()
  vl_completions(offered ${COMPLETION} "" vouchline ${subcommand})
  vl_expect_same_set("completions of `vouchline ${subcommand} <TAB>` and its --help options"
    "${offered}" "${options}")
  # -C before the subcommand changes nothing of what is offered after it.
  vl_completions(offered ${COMPLETION} "" vouchline -C check ${subcommand})
  vl_expect_same_set("completions of `vouchline -C check ${subcommand} <TAB>`"
    "${offered}" "${options}")
endforeach()
if("-C" IN_LIST top_options)
  vl_completions(offered ${COMPLETION} "" vouchline -C dir)
  vl_expect_same_set("completions of `vouchline -C dir <TAB>` and the commands of --help"
    "${offered}" "${top_options};${subcommands}")
endif()

# Manifest sections and keys: the arrays of allowed names in manifest.cc.
file(READ ${SOURCES}/manifest.cc manifest_source)
string(REGEX MATCHALL "constexpr std::array<std::string_view, [0-9]+> k[A-Za-z]+ = {[^}]*}"
  name_arrays "${manifest_source}")
set(manifest_names "")
foreach(array IN LISTS name_arrays)
  string(REGEX MATCH "k[A-Za-z]+" array_name "${array}")
  string(REGEX MATCHALL "\"[a-z_]+\"" names "${array}")
  string(REPLACE "\"" "" names "${names}")
  foreach(name IN LISTS names)
    if(array_name STREQUAL "kSections")
      if(name STREQUAL "requirements")
        require_in_page("manifest section" "[[${name}]]")
      else()
        require_in_page("manifest section" "[${name}]")
      endif()
    else()
      require_in_page("manifest key (${array_name})" "${name}")
    endif()
    list(APPEND manifest_names "${name}")
  endforeach()
endforeach()
foreach(expected scan requirements placement roots git id title required_stages enforce
    module_banner)
  if(NOT expected IN_LIST manifest_names)
    message(FATAL_ERROR "`${expected}` not read from the name arrays of ${SOURCES}/manifest.cc")
  endif()
endforeach()

# Finding codes, as findings.h declares them.
file(READ ${SOURCES}/findings.h findings_source)
string(REGEX MATCHALL "inline constexpr std::string_view k[A-Za-z]+ = \"[a-z_]+\""
  declarations "${findings_source}")
if(NOT declarations)
  message(FATAL_ERROR "no finding code read from ${SOURCES}/findings.h")
endif()
foreach(declaration IN LISTS declarations)
  string(REGEX MATCH "\"([a-z_]+)\"" _ "${declaration}")
  require_in_page("finding code" "${CMAKE_MATCH_1}")
endforeach()

# Exit codes, as cli.h declares them, each listed under EXIT STATUS.
file(READ ${SOURCES}/cli.h cli_source)
string(REGEX MATCHALL "constexpr int kExit[A-Za-z]+ = [0-9]+" exits "${cli_source}")
if(NOT exits)
  message(FATAL_ERROR "no exit code read from ${SOURCES}/cli.h")
endif()
if(NOT page MATCHES " EXIT STATUS (.*) FILES ")
  message(FATAL_ERROR "no EXIT STATUS section before FILES in the manual page:\n${page}")
endif()
set(exit_section " ${CMAKE_MATCH_1} ")
foreach(declaration IN LISTS exits)
  string(REGEX MATCH "[0-9]+" code "${declaration}")
  if(NOT exit_section MATCHES " ${code} [A-Z]")
    list(APPEND missing "exit code ${code} under EXIT STATUS")
  endif()
endforeach()

if(missing)
  list(JOIN missing "\n  " shown)
  message(FATAL_ERROR "the manual page ${MANPAGE} does not name:\n  ${shown}")
endif()
