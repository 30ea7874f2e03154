cmake_minimum_required(VERSION 3.20)
# Writes a manual page for a program from its own --help.
#
#   cmake -DPROGRAM=path/to/opaltool -DNAME=opaltool -DSUMMARY="..." -DOUT=opaltool.1
#         [-DSUBCOMMANDS=ON] -P scripts/manpage.cmake
#
# The usage text is kept as it is, in a no-fill block. With SUBCOMMANDS, every
# "  NAME COMMAND ..." line of the usage names a command whose own --help
# follows in a section of its own.

foreach(var PROGRAM NAME SUMMARY OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "manpage.cmake: ${var} is not set")
  endif()
endforeach()

# roff_text(OUT_VAR TEXT): TEXT safe inside a no-fill block.
function(roff_text out text)
  string(REPLACE "\\" "\\e" text "${text}")
  # A line starting with a dot or an apostrophe would be read as a request.
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(help_of out)
  execute_process(COMMAND ${PROGRAM} ${ARGN} --help
    OUTPUT_VARIABLE text ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "manpage.cmake: ${PROGRAM} ${ARGN} --help failed (${rc}): ${err}")
  endif()
  roff_text(text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

help_of(usage)
string(TOUPPER "${NAME}" upper)
set(page ".TH ${upper} 1 \"\" \"${NAME}\" \"User Commands\"\n")
string(APPEND page ".SH NAME\n${NAME} \\- ${SUMMARY}\n")
string(APPEND page ".SH SYNOPSIS\n.nf\n${usage}.fi\n")

if(SUBCOMMANDS)
  string(REGEX MATCHALL "\n  ${NAME} [a-z]+" lines "\n${usage}")
  set(seen "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^\n  ${NAME} " "" command "${line}")
    if(command IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${command})
    help_of(text ${command})
    string(APPEND page ".SH ${NAME} ${command}\n.nf\n${text}.fi\n")
  endforeach()
endif()

string(APPEND page ".SH SEE ALSO\nopalplay(1), opaltool(1)\n")
file(WRITE "${OUT}.tmp" "${page}")
file(RENAME "${OUT}.tmp" "${OUT}")
