# Every source folder is globbed, so adding a file needs no edit here; the
# glob is re-checked at build time.
function(korvex_sources out)
  set(files)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp"
      "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.hpp")
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

function(korvex_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
endfunction()

# A static library from its folders; a library whose folders hold nothing yet
# still exists, so the targets above it can name it.
function(korvex_library name)
  korvex_sources(sources ${ARGN})
  if(NOT sources)
    set(stub "${CMAKE_CURRENT_BINARY_DIR}/${name}-empty.cpp")
    file(WRITE "${stub}" "// ${name} has no sources yet.\n")
    set(sources "${stub}")
  endif()
  add_library(${name} STATIC ${sources})
  korvex_warnings(${name})
endfunction()

# AUTOMOC with Ninja does not notice a header that is new to a globbed
# target (its dependency file lists only the headers it saw before), so a
# merge that adds a QObject header links without its moc output. The list of
# sources, rewritten only when it changes, makes the moc step rerun then.
function(korvex_automoc target)
  get_target_property(sources ${target} SOURCES)
  list(SORT sources)
  string(REPLACE ";" "\n" listing "${sources}")
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}-sources.txt")
  file(CONFIGURE OUTPUT "${list_file}" CONTENT "${listing}\n" @ONLY)
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  set_property(TARGET ${target} APPEND PROPERTY AUTOGEN_TARGET_DEPENDS "${list_file}")
endfunction()

# A library's own include root: a folder in the build tree that links to its
# source folder and to those of the libraries below it, and to nothing else,
# so that an include from a layer above fails to build. Links are only ever
# added here, never removed (a recursive removal could follow one).
function(korvex_include_root target)
  set(root "${PROJECT_BINARY_DIR}/include-roots/${target}")
  file(MAKE_DIRECTORY "${root}")
  foreach(dir IN LISTS ARGN)
    if(NOT IS_SYMLINK "${root}/${dir}")
      file(CREATE_LINK "${PROJECT_SOURCE_DIR}/src/${dir}" "${root}/${dir}" SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} PUBLIC "${root}")
endfunction()
