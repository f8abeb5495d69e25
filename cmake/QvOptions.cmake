# Compiler settings shared by every target of the project.
add_library(qv_options INTERFACE)
target_compile_options(qv_options INTERFACE -Wall -Wextra)
# __FILE__ (the log records' source file) is the path within the checkout,
# "src/baselib/log.cpp": the checkout's own folder name may be bytes that
# are no UTF-8, which in a string literal draws a warning in every unit that
# logs and would reach the log records as they are.
# The option is parted into the old and the new prefix at an "=": gcc parts
# it at its last, clang at its first. Under a checkout whose path holds an
# "=", no form of it reaches clang whole: clang's units go without it, so
# there __FILE__ is the source's full path, and the warning on bytes that
# are no UTF-8 in a string literal is silenced instead.
if(PROJECT_SOURCE_DIR MATCHES "=")
  set(_clang "$<OR:$<COMPILE_LANG_AND_ID:C,Clang>,$<COMPILE_LANG_AND_ID:CXX,Clang>>")
  target_compile_options(qv_options INTERFACE "$<${_clang}:-Wno-invalid-source-encoding>"
                                              "$<$<NOT:${_clang}>:-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=>")
else()
  target_compile_options(qv_options INTERFACE "-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=")
endif()
target_compile_definitions(qv_options INTERFACE _FILE_OFFSET_BITS=64)

# clang links through lld where it is installed: the sanitizer builds' large
# test programs link several times faster than with the default linker.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  find_program(QV_LLD ld.lld)
  if(QV_LLD)
    target_link_options(qv_options INTERFACE -fuse-ld=lld)
  endif()
endif()

if(QV_SANITIZE)
  # gcc leaves float-to-int overflow out of "undefined"; it is asked for by
  # name so that such a conversion stops the test like any other.
  set(_qv_san -fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
      -fno-sanitize-recover=undefined,float-cast-overflow)
  target_compile_options(qv_options INTERFACE ${_qv_san})
  target_link_options(qv_options INTERFACE ${_qv_san})
endif()

if(QV_TSAN)
  if(QV_SANITIZE)
    message(FATAL_ERROR "QV_TSAN and QV_SANITIZE exclude each other")
  endif()
  target_compile_options(qv_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(qv_options INTERFACE -fsanitize=thread)
endif()

if(QV_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QV_BUILD_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  # Undefined behaviour aborts the run like a memory error, so libFuzzer
  # keeps the input that caused it.
  target_compile_options(qv_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                         -fno-sanitize-recover=all)
  target_link_options(qv_options INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

# qv_library(NAME SOURCES...): one static library of the player with the shared
# options and, when enabled, a precompiled header of the heavy headers.
function(qv_library name)
  add_library(${name} STATIC ${ARGN})
  target_link_libraries(${name} PUBLIC qv_options)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
endfunction()

# qv_unity_alone(FILE...): with CMAKE_UNITY_BUILD on (the test command's
# trees), these sources of the current folder are compiled alone rather than
# in a batch with their neighbours: each defines a file-local name (an
# anonymous-namespace helper or constant) that another file of its target
# defines too, or a using-directive that makes a neighbour's name ambiguous.
function(qv_unity_alone)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# qv_use_pch(TARGET [TESTS]): TESTS adds GoogleTest to the header.
# With clang every library (and every fuzz replay program) reads one
# precompiled header, and every test program another: the header holds only
# third-party headers, and a target's own definitions and include folders
# (a superset of those the header was made with) do not change what it
# compiles to. That is two headers to precompile in a tree rather than one a
# target. g++ refuses a header made with other definitions, so with g++ each
# target precompiles its own.
function(qv_use_pch target)
  if(NOT QV_USE_PCH)
    return()
  endif()
  set(_header qv_pch.h)
  set(_owner qv_pch)
  if("TESTS" IN_LIST ARGN)
    set(_header qv_test_pch.h)
    set(_owner qv_test_pch)
  endif()
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_precompile_headers(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/${_header})
    return()
  endif()
  # Without its time stamp a precompiled header is the same file in every
  # build, so the compiler cache can hit on the units that use it.
  target_compile_options(${target} PRIVATE -Xclang -fno-pch-timestamp)
  if(NOT TARGET ${_owner})
    # The header's owner: one empty unit with the options every user has
    # (the sanitizers, the optimisation level: a header made at another
    # level is refused).
    add_library(${_owner} STATIC ${PROJECT_SOURCE_DIR}/cmake/qv_pch.cpp)
    target_link_libraries(${_owner} PRIVATE qv_options wxbase)
    if(_owner STREQUAL "qv_test_pch")
      target_link_libraries(${_owner} PRIVATE GTest::gtest)
      qv_test_options(${_owner})
    endif()
    target_precompile_headers(${_owner} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/${_header})
    target_compile_options(${_owner} PRIVATE -Xclang -fno-pch-timestamp)
  endif()
  target_precompile_headers(${target} REUSE_FROM ${_owner})
endfunction()

# qv_test_options(TARGET): in the sanitizer trees the tests' own code is
# compiled without optimisation (the libraries under test keep theirs):
# GoogleTest's macros compile two to three times faster at -O0, and the
# suite's time is spent in the code under test.
function(qv_test_options target)
  if(QV_SANITIZE OR QV_TSAN)
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# qv_test_program(TARGET): a test executable's own settings. In a unity
# build its batches are twice the libraries' (16 sources rather than 8):
# GoogleTest's and the fixtures' templates, compiled once per batch, are most
# of a test unit's time, and a test source defines fewer file-local names
# that could meet a neighbour's.
function(qv_test_program target)
  qv_test_options(${target})
  qv_use_pch(${target} TESTS)
  set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE 16)
  # Once every library the program links is known (the end of the
  # configuration): the reset units of those libraries. One deferred call
  # does it for every test program, named in a global property: a deferred
  # call's arguments are read only when it runs, and writing the name (or
  # the folder) into code to be evaluated would read a path ending in "]"
  # as the end of a bracket argument.
  set_property(GLOBAL APPEND PROPERTY QV_TEST_PROGRAMS ${target})
  get_property(_deferred GLOBAL PROPERTY QV_TEST_RESETS_DEFERRED)
  if(NOT _deferred)
    set_property(GLOBAL PROPERTY QV_TEST_RESETS_DEFERRED TRUE)
    cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL qv_link_all_test_resets)
  endif()
endfunction()

# qv_link_all_test_resets(): qv_link_test_resets for every program that
# qv_test_program was given.
function(qv_link_all_test_resets)
  get_property(_programs GLOBAL PROPERTY QV_TEST_PROGRAMS)
  foreach(_program IN LISTS _programs)
    qv_link_test_resets(${_program})
  endforeach()
endfunction()

# qv_link_test_resets(TARGET): links into a test program of the shared test
# main (testsupport) the reset unit (<library>_testreset, tests/support/reset)
# of every library it links, directly or through another library, so that
# the program's tests start from a fresh process's state (processReset.h).
function(qv_link_test_resets target)
  set(_seen "")
  set(_todo ${target})
  while(_todo)
    list(POP_FRONT _todo _current)
    foreach(_property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(_libraries ${_current} ${_property})
      foreach(_library ${_libraries})
        if(TARGET ${_library} AND NOT _library IN_LIST _seen)
          list(APPEND _seen ${_library})
          list(APPEND _todo ${_library})
        endif()
      endforeach()
    endforeach()
  endwhile()
  if(NOT testsupport IN_LIST _seen)
    return()
  endif()
  foreach(_library ${_seen})
    if(TARGET ${_library}_testreset)
      target_link_libraries(${target} PRIVATE ${_library}_testreset)
    endif()
  endforeach()
endfunction()

# qv_gtest_shards(TARGET WORKDIR DIR [ENV VAR=VALUE...] [ALONE TEST...] [LONG TEST...]
#                 [INSTANCES SUITE COUNT...] [COST N]):
# registers a GoogleTest program with ctest in shards (GoogleTest's own
# sharding): each shard runs its share of the program's tests in one
# process, about QV_TESTS_PER_SHARD of them. Under the sanitizers a test
# program takes about a second to start and to check for leaks at exit;
# once per test that was most of the suite's time. The tests named after
# ALONE need a process of their own (they skip otherwise): each is a ctest
# test of its own, named after it, and no shard runs it. The tests named
# after LONG (the end-to-end runs of the player, each a minute or more under
# the sanitizers) are ctest tests of their own too, with a cost that makes
# ctest start them first: the short shards then fill the other cores while
# they run, instead of one long run ending the suite alone. The tests are
# counted in the sources, a TEST_P once; INSTANCES names the parameterised
# suites whose TEST_Ps make COUNT tests each, so that they count as many.
# (GoogleTest deals the tests to the shards in turn, so the instances of a
# suite go to different shards.) COST is the shards' cost: ctest starts the
# costlier tests first as long as it has no times of an earlier run (a fresh
# tree), so that the short shards of the other programs are left to fill the
# cores at the end rather than a long shard ending the run alone.
set(QV_TESTS_PER_SHARD 10 CACHE STRING "GoogleTest tests per ctest shard")
function(qv_gtest_shards target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "WORKDIR;COST" "ENV;ALONE;LONG;INSTANCES")
  get_target_property(_sources ${target} SOURCES)
  set(_count 0)
  foreach(_source ${_sources})
    if(_source MATCHES "\\.cpp$" AND EXISTS ${_source})
      file(STRINGS ${_source} _tests REGEX "^[ ]*TEST(_F|_P)?\\(")
      list(LENGTH _tests _n)
      math(EXPR _count "${_count} + ${_n}")
      set(_instances ${arg_INSTANCES})
      while(_instances)
        list(POP_FRONT _instances _suite _made)
        set(_of ${_tests})
        list(FILTER _of INCLUDE REGEX "^[ ]*TEST_P\\(${_suite},")
        list(LENGTH _of _n)
        math(EXPR _count "${_count} + ${_n} * (${_made} - 1)")
      endwhile()
    endif()
  endforeach()
  math(EXPR _shards "(${_count} + ${QV_TESTS_PER_SHARD} - 1) / ${QV_TESTS_PER_SHARD}")
  if(_shards LESS 1)
    set(_shards 1)
  endif()
  set(_exclude "")
  foreach(_test ${arg_ALONE} ${arg_LONG})
    add_test(NAME ${_test} COMMAND ${target} --gtest_filter=${_test} WORKING_DIRECTORY ${arg_WORKDIR})
    set_tests_properties(${_test} PROPERTIES ENVIRONMENT "${arg_ENV}")
    if(_test IN_LIST arg_LONG)
      set_tests_properties(${_test} PROPERTIES COST 1000)
    endif()
    string(APPEND _exclude ":${_test}")
  endforeach()
  set(_filter "")
  if(_exclude)
    string(SUBSTRING "${_exclude}" 1 -1 _exclude)
    set(_filter "--gtest_filter=-${_exclude}")
  endif()
  math(EXPR _last "${_shards} - 1")
  foreach(_i RANGE ${_last})
    add_test(NAME ${target}/${_i} COMMAND ${target} ${_filter} WORKING_DIRECTORY ${arg_WORKDIR})
    set_tests_properties(${target}/${_i} PROPERTIES
                         ENVIRONMENT "GTEST_TOTAL_SHARDS=${_shards};GTEST_SHARD_INDEX=${_i};${arg_ENV}")
    if(arg_COST)
      set_tests_properties(${target}/${_i} PROPERTIES COST ${arg_COST})
    endif()
  endforeach()
endfunction()
