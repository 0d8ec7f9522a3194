# Makes karvelon-tool's manual pages (English and Russian) and its bash
# completion from the commands' own classes, through karvelon-tool-describe,
# so that neither can fall behind the tool:
# cmake -DDESCRIBE=... -DTEMPLATE=... -DCOMPLETION=... -DOUT_EN=... -DOUT_RU=... -P toolfiles.cmake
function(describe out)
    execute_process(COMMAND ${DESCRIBE} ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "karvelon-tool-describe ${ARGN} failed: ${status}")
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

describe(en manual en)
describe(ru manual ru)
file(WRITE ${OUT_EN} "${en}")
file(WRITE ${OUT_RU} "${ru}")

describe(table completion)
file(READ ${TEMPLATE} script)
string(REPLACE "@KARVELON_TOOL_TABLE@\n" "${table}" script "${script}")
file(WRITE ${COMPLETION} "${script}")
