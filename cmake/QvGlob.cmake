# qv_glob(VAR FOLDER PATTERN... [RECURSE] [CONFIGURE_DEPENDS]):
# the files under FOLDER that match any PATTERN ("*.cpp", "scripting/*.cpp";
# with RECURSE, in FOLDER's subfolders too, as file(GLOB_RECURSE)), into VAR.
# FOLDER is taken literally: a checkout may lie in a folder whose name holds
# glob characters ("Bob's demo [x]", "a*b?"), which file(GLOB) would read as
# a class or a wildcard and then find nothing. CMake's glob reads "[[]" as
# a literal "[", "[*]" as a "*" and "[?]" as a "?"; the "[" go first, so
# that the classes the other two add stay as they are.
function(qv_glob var folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "RECURSE;CONFIGURE_DEPENDS" "" "")
  string(REPLACE "[" "[[]" _literal "${folder}")
  string(REPLACE "*" "[*]" _literal "${_literal}")
  string(REPLACE "?" "[?]" _literal "${_literal}")
  set(_expressions "")
  foreach(_pattern IN LISTS arg_UNPARSED_ARGUMENTS)
    list(APPEND _expressions "${_literal}/${_pattern}")
  endforeach()
  set(_mode GLOB)
  if(arg_RECURSE)
    set(_mode GLOB_RECURSE)
  endif()
  set(_depends "")
  if(arg_CONFIGURE_DEPENDS)
    set(_depends CONFIGURE_DEPENDS)
  endif()
  file(${_mode} _found ${_depends} ${_expressions})
  set(${var} ${_found} PARENT_SCOPE)
endfunction()
