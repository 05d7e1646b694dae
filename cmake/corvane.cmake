# Helpers shared by the component folders.

# corvane_library(NAME DIR [DEPS ...]): a static library of every .cpp below DIR
# (a header-only interface library while DIR holds no .cpp).
function(corvane_library name dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    # Compiled in batches of eight sources to a file, which halves the time
    # spent on the headers they share; a name local to one source must
    # therefore not be defined again in another source of the folder.
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON)
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    corvane_precompiled_headers(${name})
    if(ARGN)
      target_link_libraries(${name} PUBLIC ${ARGN})
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    if(ARGN)
      target_link_libraries(${name} INTERFACE ${ARGN})
    endif()
  endif()
endfunction()

# corvane_precompiled_headers(NAME): with clang, the sources of the library NAME
# use the libraries' precompiled header (src/precompiled.hpp), made once by the
# first library that asks (every library has the same compile flags; one may
# add definitions that the header does not use). It takes about two fifths
# off the compile time of a source there. g++ loads a precompiled header whole,
# which costs about what parsing the headers would, so the g++ build does without.
function(corvane_precompiled_headers name)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  get_property(donor GLOBAL PROPERTY corvane_pch_library)
  if(donor)
    target_precompile_headers(${name} REUSE_FROM ${donor})
  else()
    target_precompile_headers(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src/precompiled.hpp)
    # No time stamp in the header, so that the compiler cache can keep it.
    target_compile_options(${name} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
    set_property(GLOBAL PROPERTY corvane_pch_library ${name})
  endif()
endfunction()
