# Compiler settings shared by every target of the project.
add_library(qv_options INTERFACE)
target_compile_options(qv_options INTERFACE -Wall -Wextra)
target_compile_definitions(qv_options INTERFACE _FILE_OFFSET_BITS=64)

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

function(qv_use_pch target)
  if(QV_USE_PCH)
    target_precompile_headers(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/qv_pch.h)
  endif()
endfunction()
