# The launcher's build inputs: the platform key and the embedded configuration
# text. Both end up in one small generated source file, so changing an input
# recompiles that file alone and relinks.

set(SKILL_LAUNCHER_PLATFORM "" CACHE STRING
    "Platform key of the build (windows-amd64, linux-amd64, linux-arm64, darwin-amd64, darwin-arm64); empty: derived from the target")
set(SKILL_LAUNCHER_EMBEDDED_CONFIG_FILE "" CACHE FILEPATH
    "File whose exact bytes become the embedded configuration text (standard base64 of the JSON object)")
set(SKILL_LAUNCHER_CONFIG_JSON "" CACHE FILEPATH
    "Configuration JSON file that the build encodes in base64 itself")
set(SKILL_LAUNCHER_DOWNLOAD_HOST "downloads.example.com" CACHE STRING
    "Host of the download server in the shipped configuration's URLs")

set(SKILL_LAUNCHER_KIT "" CACHE FILEPATH
    "A skill-launcher-kit for this host that checks the embedded configuration at configure time; empty: this build's own kit once it is built")

include(${CMAKE_CURRENT_LIST_DIR}/CheckConfig.cmake)

set(_sl_keys windows-amd64 linux-amd64 linux-arm64 darwin-amd64 darwin-arm64)

function(_sl_derive_platform out)
  set(os "${CMAKE_SYSTEM_NAME}")
  set(cpu "${CMAKE_SYSTEM_PROCESSOR}")
  if(os STREQUAL "Darwin" AND CMAKE_OSX_ARCHITECTURES)
    list(LENGTH CMAKE_OSX_ARCHITECTURES n)
    if(n GREATER 1)
      message(FATAL_ERROR "SKILL_LAUNCHER_PLATFORM: one launcher is built per platform; "
                          "CMAKE_OSX_ARCHITECTURES names ${n} architectures")
    endif()
    set(cpu "${CMAKE_OSX_ARCHITECTURES}")
  endif()
  string(TOLOWER "${cpu}" cpu)
  if(cpu MATCHES "^(x86_64|amd64|x64)$")
    set(arch amd64)
  elseif(cpu MATCHES "^(aarch64|arm64|armv8.*)$")
    set(arch arm64)
  else()
    set(arch "")
  endif()
  if(os STREQUAL "Linux")
    set(word linux)
  elseif(os STREQUAL "Windows")
    set(word windows)
  elseif(os STREQUAL "Darwin")
    set(word darwin)
  else()
    set(word "")
  endif()
  set(key "${word}-${arch}")
  if(NOT word OR NOT arch OR NOT key IN_LIST _sl_keys)
    message(FATAL_ERROR "SKILL_LAUNCHER_PLATFORM: cannot derive a platform key from "
                        "${CMAKE_SYSTEM_NAME}/${CMAKE_SYSTEM_PROCESSOR}; set it to one of: "
                        "${_sl_keys}")
  endif()
  set(${out} "${key}" PARENT_SCOPE)
endfunction()

# Standard base64 of the bytes given as a hexadecimal string.
function(_sl_base64_from_hex hex out)
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  string(LENGTH "${hex}" hexlen)
  math(EXPR nbytes "${hexlen} / 2")
  set(result "")
  set(i 0)
  while(i LESS nbytes)
    math(EXPR left "${nbytes} - ${i}")
    math(EXPR off "${i} * 2")
    if(left GREATER_EQUAL 3)
      string(SUBSTRING "${hex}" ${off} 6 chunk)
      set(take 3)
    elseif(left EQUAL 2)
      string(SUBSTRING "${hex}" ${off} 4 chunk)
      string(APPEND chunk "00")
      set(take 2)
    else()
      string(SUBSTRING "${hex}" ${off} 2 chunk)
      string(APPEND chunk "0000")
      set(take 1)
    endif()
    math(EXPR v "0x${chunk}")
    math(EXPR c0 "(${v} >> 18) & 63")
    math(EXPR c1 "(${v} >> 12) & 63")
    math(EXPR c2 "(${v} >> 6) & 63")
    math(EXPR c3 "${v} & 63")
    string(SUBSTRING "${alphabet}" ${c0} 1 a)
    string(SUBSTRING "${alphabet}" ${c1} 1 b)
    string(SUBSTRING "${alphabet}" ${c2} 1 c)
    string(SUBSTRING "${alphabet}" ${c3} 1 d)
    if(take EQUAL 1)
      set(c "=")
      set(d "=")
    elseif(take EQUAL 2)
      set(d "=")
    endif()
    string(APPEND result "${a}${b}${c}${d}")
    math(EXPR i "${i} + 3")
  endwhile()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# A C++ initializer list ("0x61,0x62,") of the bytes given as hex.
function(_sl_hex_to_initializer hex out)
  string(REGEX REPLACE "([0-9a-fA-F][0-9a-fA-F])" "0x\\1," list "${hex}")
  set(${out} "${list}" PARENT_SCOPE)
endfunction()

# Hex of a 32-bit value in little-endian byte order.
function(_sl_u32_le_hex value out)
  math(EXPR be "${value}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${be}" 2 -1 be)
  string(LENGTH "${be}" n)
  while(n LESS 8)
    string(PREPEND be "0")
    math(EXPR n "${n} + 1")
  endwhile()
  string(SUBSTRING "${be}" 6 2 b0)
  string(SUBSTRING "${be}" 4 2 b1)
  string(SUBSTRING "${be}" 2 2 b2)
  string(SUBSTRING "${be}" 0 2 b3)
  set(${out} "${b0}${b1}${b2}${b3}" PARENT_SCOPE)
endfunction()

# Hex of an ASCII text padded with NUL bytes to `size` bytes.
function(_sl_padded_hex text size out)
  string(HEX "${text}" hex)
  math(EXPR want "${size} * 2")
  string(LENGTH "${hex}" n)
  while(n LESS want)
    string(APPEND hex "00")
    math(EXPR n "${n} + 2")
  endwhile()
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

# One number of src/image/region_layout.h, the layout both the build and the
# kit follow.
function(_sl_region_constant name out)
  file(STRINGS "${CMAKE_SOURCE_DIR}/src/image/region_layout.h" line
       REGEX "inline constexpr std::[a-z0-9_]+ ${name} = [0-9]+;")
  if(NOT line MATCHES "= ([0-9]+)")
    message(FATAL_ERROR "src/image/region_layout.h: no ${name}")
  endif()
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

# skill_launcher_build_inputs(OUT_SOURCE [DIRECTORY DIR] [VARIANT])
# Writes the generated source of the inputs in scope (the cache variables
# above, or variables of the caller's that stand in for them) into DIR
# (default: generated/ of the build) and sets OUT_SOURCE to it. A VARIANT
# (one of the launchers the tests use beside the build's own) is neither
# checked nor reported.
function(skill_launcher_build_inputs out_source)
  cmake_parse_arguments(PARSE_ARGV 1 arg "VARIANT" "DIRECTORY" "")
  set(gen_dir "${CMAKE_BINARY_DIR}/generated")
  if(arg_DIRECTORY)
    set(gen_dir "${arg_DIRECTORY}")
  endif()
  # Platform key.
  if(SKILL_LAUNCHER_PLATFORM STREQUAL "")
    _sl_derive_platform(platform)
  else()
    set(platform "${SKILL_LAUNCHER_PLATFORM}")
    if(NOT platform IN_LIST _sl_keys)
      message(FATAL_ERROR "SKILL_LAUNCHER_PLATFORM is \"${platform}\"; it must be one of: "
                          "${_sl_keys} (or empty to derive it from the target)")
    endif()
  endif()

  # Embedded configuration text, as hex of its exact bytes.
  if(NOT SKILL_LAUNCHER_EMBEDDED_CONFIG_FILE STREQUAL "" AND NOT SKILL_LAUNCHER_CONFIG_JSON STREQUAL "")
    message(FATAL_ERROR "Set SKILL_LAUNCHER_EMBEDDED_CONFIG_FILE or SKILL_LAUNCHER_CONFIG_JSON, not both")
  endif()
  if(NOT SKILL_LAUNCHER_EMBEDDED_CONFIG_FILE STREQUAL "")
    set(file "${SKILL_LAUNCHER_EMBEDDED_CONFIG_FILE}")
    if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
      message(FATAL_ERROR "SKILL_LAUNCHER_EMBEDDED_CONFIG_FILE: no such file: ${file}")
    endif()
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
    file(READ "${file}" config_hex HEX)
    set(config_source "file ${file}")
    set(check_file "${file}")
    set(check_base64 ON)
  else()
    if(NOT SKILL_LAUNCHER_CONFIG_JSON STREQUAL "")
      set(json_file "${SKILL_LAUNCHER_CONFIG_JSON}")
      if(NOT EXISTS "${json_file}" OR IS_DIRECTORY "${json_file}")
        message(FATAL_ERROR "SKILL_LAUNCHER_CONFIG_JSON: no such file: ${json_file}")
      endif()
      set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${json_file}")
      set(config_source "JSON ${json_file}")
    else()
      if(NOT SKILL_LAUNCHER_DOWNLOAD_HOST MATCHES "^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?(:[0-9]+)?$")
        message(FATAL_ERROR "SKILL_LAUNCHER_DOWNLOAD_HOST \"${SKILL_LAUNCHER_DOWNLOAD_HOST}\" is not a host name")
      endif()
      set(json_file "${gen_dir}/shipped-config.json")
      configure_file("${CMAKE_SOURCE_DIR}/cmake/shipped-config.json.in" "${json_file}" @ONLY)
      set(config_source "shipped configuration, host ${SKILL_LAUNCHER_DOWNLOAD_HOST}")
    endif()
    set(check_file "${json_file}")
    set(check_base64 OFF)
    file(READ "${json_file}" json_hex HEX)
    _sl_base64_from_hex("${json_hex}" config_b64)
    string(HEX "${config_b64}" config_hex)
  endif()

  string(LENGTH "${config_hex}" hexlen)
  math(EXPR config_size "${hexlen} / 2")
  _sl_region_constant(kCapacity capacity)
  _sl_region_constant(kLayoutVersion layout_version)
  _sl_region_constant(kPlatformSize platform_size)
  _sl_region_constant(kVersionSize version_size)
  if(config_size GREATER capacity)
    message(FATAL_ERROR "The embedded configuration text (${config_source}) is ${config_size} bytes; "
                        "a launcher holds at most ${capacity} bytes of configuration text")
  endif()
  string(LENGTH "${PROJECT_VERSION}" version_length)
  if(version_length GREATER_EQUAL version_size)
    message(FATAL_ERROR "The project version ${PROJECT_VERSION} is longer than the launcher's version field")
  endif()
  _sl_u32_le_hex(${layout_version} layout_hex)
  _sl_u32_le_hex(${capacity} capacity_hex)
  _sl_u32_le_hex(${config_size} length_hex)
  _sl_padded_hex("${platform}" ${platform_size} platform_hex)
  _sl_padded_hex("${PROJECT_VERSION}" ${version_size} version_hex)
  _sl_hex_to_initializer("${layout_hex}${capacity_hex}${length_hex}00000000${platform_hex}${version_hex}" header_bytes)
  _sl_hex_to_initializer("${config_hex}" config_bytes)

  # Nothing but the region's bytes may differ between two configurations:
  # the kit's stamp must give the same file as a build.
  file(WRITE "${gen_dir}/build_inputs.cpp.new"
"// Generated by cmake/BuildInputs.cmake from the build inputs; do not edit.
// Embedded configuration: ${config_source}
#include \"image/region_layout.h\"

namespace sl::build {

extern const unsigned char kConfigRegion[region::kSize];
// The bytes after the text are zero.
alignas(16) const unsigned char kConfigRegion[region::kSize] = {
    SL_REGION_MARKER_BYTES,
    ${header_bytes}
    ${config_bytes}
};

}  // namespace sl::build
")
  # Rewrite the generated file only when it changes, so that a reconfigure
  # without a change rebuilds nothing.
  configure_file("${gen_dir}/build_inputs.cpp.new" "${gen_dir}/build_inputs.cpp" COPYONLY)
  file(REMOVE "${gen_dir}/build_inputs.cpp.new")
  set(${out_source} "${gen_dir}/build_inputs.cpp" PARENT_SCOPE)
  if(arg_VARIANT)
    return()
  endif()
  message(STATUS "skill-launcher: platform ${platform}; configuration from ${config_source}")

  # Every problem of the configuration as a warning, from the kit: one given
  # for this host, else this build's own from an earlier build (through the
  # emulator of a cross build). Before there is one, the check runs once the
  # kit is built (the target skill-launcher-config-check).
  set(kit "${SKILL_LAUNCHER_KIT}")
  set(emulator "")
  if(kit STREQUAL "")
    set(own "${CMAKE_BINARY_DIR}/skill-launcher-kit${CMAKE_EXECUTABLE_SUFFIX}")
    if(EXISTS "${own}" AND (NOT CMAKE_CROSSCOMPILING OR CMAKE_CROSSCOMPILING_EMULATOR))
      set(kit "${own}")
      if(CMAKE_CROSSCOMPILING)
        set(emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
      endif()
    endif()
  endif()
  if(NOT kit STREQUAL "")
    sl_check_config("${kit}" "${emulator}" "${check_file}" ${check_base64})
  endif()
  set(SKILL_LAUNCHER_CONFIG_CHECKED_AT_CONFIGURE "${kit}" PARENT_SCOPE)
  set(SKILL_LAUNCHER_CONFIG_CHECK_FILE "${check_file}" PARENT_SCOPE)
  set(SKILL_LAUNCHER_CONFIG_CHECK_BASE64 ${check_base64} PARENT_SCOPE)
  set(SKILL_LAUNCHER_EFFECTIVE_PLATFORM "${platform}" PARENT_SCOPE)
endfunction()
