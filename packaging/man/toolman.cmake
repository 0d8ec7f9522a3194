# Makes karvelon-tool's Russian and English manual pages from its --help, so
# the pages and the usage never disagree: cmake -DTOOL=... -DVERSION=...
# -DOUT_EN=... -DOUT_RU=... -P toolman.cmake
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 ${TOOL} --help
                OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "karvelon-tool --help failed: ${status}")
endif()
string(FIND "${help}" "Usage: karvelon-tool" split)
if(split LESS 0)
    message(FATAL_ERROR "karvelon-tool --help has no English part")
endif()
string(SUBSTRING "${help}" 0 ${split} ru)
string(SUBSTRING "${help}" ${split} -1 en)

# The usage as roff: kept as it is laid out, with roff's own characters escaped.
function(roff text out)
    string(REPLACE "\\" "\\e" text "${text}")
    string(REPLACE "-" "\\-" text "${text}")
    string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" text "${text}")
    string(STRIP "${text}" text)
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

roff("${ru}" ru)
roff("${en}" en)
file(WRITE ${OUT_EN}
".TH KARVELON-TOOL 1 \"\" \"Karvelon ${VERSION}\" \"User Commands\"
.SH NAME
karvelon-tool \\- read Karvelon inspection acts from the command line
.SH DESCRIPTION
.nf
${en}
.fi
.SH SEE ALSO
.BR karvelon (1)
")
file(WRITE ${OUT_RU}
".TH KARVELON-TOOL 1 \"\" \"Карвелон ${VERSION}\" \"Команды пользователя\"
.SH ИМЯ
karvelon-tool \\- чтение актов Карвелона из командной строки
.SH ОПИСАНИЕ
.nf
${ru}
.fi
.SH СМ. ТАКЖЕ
.BR karvelon (1)
")
