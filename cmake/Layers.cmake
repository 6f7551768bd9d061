# The arrows between the units that must never appear, checked whenever the
# project is configured: a refused library anywhere in what a target links,
# directly or through other libraries, stops the configuration and names the
# way it came in. Cheaper than any test, and it holds in every preset.
#
# What it cannot see is an include of another unit's header whose code is
# all inline; what it keeps away is every function such a header declares
# but does not define, which is then a link error.

# The chain of libraries by which `target` links `wanted`, or "" when it does
# not (into `out`).
function(_sl_link_path target wanted visited out)
  set(${out} "" PARENT_SCOPE)
  if(NOT TARGET ${target})
    return()
  endif()
  get_target_property(type ${target} TYPE)
  set(links "")
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(direct ${target} LINK_LIBRARIES)
    if(direct)
      list(APPEND links ${direct})
    endif()
  endif()
  get_target_property(usage ${target} INTERFACE_LINK_LIBRARIES)
  if(usage)
    list(APPEND links ${usage})
  endif()
  foreach(link ${links})
    # A static library's private links come as $<LINK_ONLY:name>; any other
    # generator expression names no unit of ours.
    string(REGEX REPLACE "^\\$<LINK_ONLY:([^>]+)>$" "\\1" link "${link}")
    if(link MATCHES "^\\$<" OR link IN_LIST visited)
      continue()
    endif()
    if(link STREQUAL wanted)
      set(${out} "${target} -> ${link}" PARENT_SCOPE)
      return()
    endif()
    list(APPEND visited ${link})
    _sl_link_path(${link} ${wanted} "${visited}" below)
    if(below)
      set(${out} "${target} -> ${below}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# sl_forbid_links(target refused...): `target` links none of `refused`.
function(sl_forbid_links target)
  foreach(refused ${ARGN})
    _sl_link_path(${target} ${refused} "" path)
    if(path)
      message(FATAL_ERROR "${target} must not link ${refused}, but does: ${path} "
                          "(docs/architecture.md: the units and their arrows)")
    endif()
  endforeach()
endfunction()

# support and texts sit at the bottom: they use no other unit.
set(_sl_units sl_texts sl_config sl_platform sl_platform_write sl_protocol sl_skill_package
    sl_validation sl_launcher sl_image sl_kit)
sl_forbid_links(sl_support ${_sl_units})
list(REMOVE_ITEM _sl_units sl_texts)
sl_forbid_links(sl_texts ${_sl_units})
# The stages report findings and know nothing of the answer built from them.
foreach(stage sl_config sl_skill_package sl_validation)
  sl_forbid_links(${stage} sl_protocol sl_launcher sl_kit sl_platform_write)
endforeach()
# The answer's form calls no OS and reads no configuration.
sl_forbid_links(sl_protocol sl_platform sl_config)
# The launcher never writes, creates or deletes a file, and carries neither
# the kit nor its image and ZIP code.
sl_forbid_links(sl_launcher sl_platform_write sl_kit sl_image sl_zlib)
sl_forbid_links(skill-launcher sl_platform_write sl_kit sl_image sl_zlib)
# The kit uses the launcher's rules, never the launcher itself.
sl_forbid_links(sl_kit sl_launcher)
sl_forbid_links(skill-launcher-kit sl_launcher)
