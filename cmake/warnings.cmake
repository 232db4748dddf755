# Warning flags for every target of the project: fv_warnings(target).
function(fv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Woverloaded-virtual)
  if(FV_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# A static library made of every source in the given folders; new files are picked up on the next build.
function(fv_area_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;LIBS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h ${dir}/*.ui)
    list(APPEND sources ${found})
  endforeach()
  add_library(${name} STATIC ${sources})
  if(NOT sources)
    # An area that has no code yet still links, so the targets that will use it can name it now.
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  fv_warnings(${name})
endfunction()
