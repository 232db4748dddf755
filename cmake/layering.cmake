# fv_check_layers(LOGIC <targets...> VIEW <targets...>): the targets are layers listed from the
# ground up. Configuring fails when a layer links a layer listed after it, or when a LOGIC layer
# links a GUI module, so the model stays usable and testable without a window.
function(fv_check_layers)
  cmake_parse_arguments(ARG "" "" "LOGIC;VIEW" ${ARGN})
  set(layers ${ARG_LOGIC} ${ARG_VIEW})
  set(gui_modules Qt6::Gui Qt6::Widgets Qt6::Svg Qt6::SvgWidgets Qt6::PrintSupport)
  foreach(target IN LISTS layers)
    list(FIND layers ${target} own_rank)
    get_target_property(direct ${target} LINK_LIBRARIES)
    get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
    foreach(linked IN LISTS direct interface)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" linked "${linked}")
      list(FIND layers "${linked}" linked_rank)
      if(linked_rank GREATER_EQUAL own_rank)
        message(FATAL_ERROR "${target} links ${linked}, a layer at or above it")
      endif()
      if(target IN_LIST ARG_LOGIC AND linked IN_LIST gui_modules)
        message(FATAL_ERROR "${target} is a logic layer and links ${linked}")
      endif()
    endforeach()
  endforeach()
endfunction()

# fv_forbid_text(<target> REGEX <regex> WHY <text>): building target fails while any of its own
# sources matches regex, naming each file and line. Checked at build time, so an edit to a file that
# is already listed is seen too; it reruns only when one of them changed.
function(fv_forbid_text target)
  cmake_parse_arguments(ARG "" "REGEX;WHY" "" ${ARGN})
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  list(TRANSFORM sources PREPEND "${source_dir}/" REGEX "^[^/]")
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${target}_forbidden_text.stamp")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND ${CMAKE_COMMAND} "-DREGEX=${ARG_REGEX}" "-DWHY=${ARG_WHY}" "-DFILES=${sources}" "-DSTAMP=${stamp}"
            -P "${PROJECT_SOURCE_DIR}/cmake/forbid_text.cmake"
    DEPENDS ${sources} "${PROJECT_SOURCE_DIR}/cmake/forbid_text.cmake"
    COMMENT "Checking that ${target} does not match ${ARG_REGEX}" VERBATIM)
  add_custom_target(${target}_forbidden_text DEPENDS "${stamp}")
  add_dependencies(${target} ${target}_forbidden_text)
endfunction()
