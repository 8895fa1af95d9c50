# The manual page and the bash completion keep up with the checker: every
# subcommand and option that `vouchline --help` and `vouchline check --help`
# name is in the page and offered by the completion (which offers nothing
# else), and the page names every manifest section and key, finding code and
# exit code that the sources declare.
# The page and the README name the judged and unjudged languages as the rows
# do, and no text line of the page's source starts with a dot.
# cmake -DCHECKER=... -DMANPAGE=... -DMANPAGE_SOURCE=... -DREADME=... -DCOMPLETION=...
#   -DCOMPLETE=... -DSOURCES=src/vouchline -P manual_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

vl_render_manual(page ${MANPAGE})
set(raw_page "${page}")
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
file(READ ${SOURCES}/config/manifest.cc manifest_source)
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
    message(FATAL_ERROR "`${expected}` not read from the name arrays of ${SOURCES}/config/manifest.cc")
  endif()
endforeach()

# Finding codes, as finding_kinds.h declares them.
file(READ ${SOURCES}/core/finding_kinds.h findings_source)
string(REGEX MATCHALL "inline constexpr std::string_view k[A-Za-z]+ = \"[a-z_]+\""
  declarations "${findings_source}")
if(NOT declarations)
  message(FATAL_ERROR "no finding code read from ${SOURCES}/core/finding_kinds.h")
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

# A text line of the page's source that starts with "." is a roff request to
# scdoc's output, and its words vanish (".git/info/exclude" showed as
# "git/info/exclude"); lines in literal blocks are escaped.
file(STRINGS ${MANPAGE_SOURCE} source_lines)
set(in_literal FALSE)
set(dotted "")
foreach(line IN LISTS source_lines)
  if(line MATCHES "^```")
    if(in_literal)
      set(in_literal FALSE)
    else()
      set(in_literal TRUE)
    endif()
  elseif(NOT in_literal AND line MATCHES "^[ \t]*\\.")
    list(APPEND dotted "${line}")
  endif()
endforeach()
if(dotted)
  list(JOIN dotted "\n  " shown)
  message(FATAL_ERROR "lines of ${MANPAGE_SOURCE} start with a dot, which roff drops "
    "(wrap the word in *...*):\n  ${shown}")
endif()

# The languages, as `vouchline languages` prints the rows: the page and the
# README say which are judged and which are not, and the page's PLACEMENT
# section has a part for each judged language and no other.
vl_run(table 0 COMMAND ${CHECKER} languages)
string(REGEX MATCHALL "\n[^ \n][^\n]* \\((judged|not judged)\\)\n" headings "\n${table}\n")
set(judged "")
set(unjudged "")
foreach(heading IN LISTS headings)
  string(REGEX MATCH "\n([^\n]*) \\((judged|not judged)\\)\n" _ "${heading}")
  if(CMAKE_MATCH_2 STREQUAL "judged")
    list(APPEND judged "${CMAKE_MATCH_1}")
  else()
    list(APPEND unjudged "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(NOT judged OR NOT unjudged)
  message(FATAL_ERROR "no judged and unjudged languages read from `vouchline languages`:\n${table}")
endif()

# The names listed after `lead` up to the sentence's end, "a, b and c".
function(listed_after out text lead where)
  string(FIND "${text}" "${lead}" at)
  if(at LESS 0)
    message(FATAL_ERROR "${where} has no sentence starting \"${lead}\"")
  endif()
  string(LENGTH "${lead}" lead_length)
  math(EXPR at "${at} + ${lead_length}")
  string(SUBSTRING "${text}" ${at} -1 rest)
  string(FIND "${rest}" ". " end)
  string(SUBSTRING "${rest}" 0 ${end} names)
  string(REPLACE " and " ", " names "${names}")
  string(REPLACE ", " ";" names "${names}")
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

file(READ ${README} readme)
string(REGEX REPLACE "[ \t\n]+" " " readme " ${readme} ")
string(REPLACE "`" "" readme "${readme}")
foreach(document page readme)
  listed_after(named_judged "${${document}}" "Judged languages: " "the ${document}")
  listed_after(named_unjudged "${${document}}" "Languages scanned but not judged: "
    "the ${document}")
  vl_expect_same_set("judged languages the ${document} names and `vouchline languages`"
    "${named_judged}" "${judged}")
  vl_expect_same_set("unjudged languages the ${document} names and `vouchline languages`"
    "${named_unjudged}" "${unjudged}")
endforeach()

string(FIND "${raw_page}" "\nPLACEMENT\n" placement_at)
string(FIND "${raw_page}" "\nFINDINGS\n" findings_at)
if(placement_at LESS 0 OR findings_at LESS placement_at)
  message(FATAL_ERROR "no PLACEMENT section before FINDINGS in the manual page")
endif()
math(EXPR placement_length "${findings_at} - ${placement_at}")
string(SUBSTRING "${raw_page}" ${placement_at} ${placement_length} placement)
string(REGEX MATCHALL "\n   [^ \n][^\n]*" parts "${placement}")
set(part_names "")
foreach(part IN LISTS parts)
  string(STRIP "${part}" part)
  list(APPEND part_names "${part}")
endforeach()
vl_expect_same_set("the parts of PLACEMENT and the judged languages" "${part_names}" "${judged}")
