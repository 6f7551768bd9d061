# Checks the embedded configuration with the kit's `config check` (the
# launcher's own validation: the rules live in one place, src/config) and
# shows every problem as a warning. An invalid configuration is a legitimate
# build input (the launcher then answers manifest_invalid), so nothing here
# stops a build.
#
# Used at configure time through sl_check_config() and at build time as a
# script: cmake -DKIT=... -DCONFIG=... -DBASE64=ON|OFF [-DEMULATOR=...] -P CheckConfig.cmake

function(sl_check_config kit emulator config base64)
  set(command ${emulator} "${kit}" config check)
  if(base64)
    list(APPEND command --base64)
  endif()
  execute_process(COMMAND ${command} "${config}"
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(code EQUAL 0)
    return()
  endif()
  if(NOT code EQUAL 1)
    message(WARNING "skill-launcher: could not check the embedded configuration with ${kit}: "
                    "${err}${out}")
    return()
  endif()
  string(REPLACE "\n" ";" lines "${out}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^  - (.*)$")
      message(WARNING "skill-launcher: the embedded configuration (${config}) is invalid, so the "
                      "launcher will answer manifest_invalid: ${CMAKE_MATCH_1}")
    endif()
  endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  sl_check_config("${KIT}" "${EMULATOR}" "${CONFIG}" "${BASE64}")
endif()
