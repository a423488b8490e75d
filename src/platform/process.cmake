# Waiting for another process to end (pidfd, polling fallback).
add_library(kavro_platform_process STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ProcessWait.h ${CMAKE_CURRENT_LIST_DIR}/ProcessWait.cpp
)
target_include_directories(kavro_platform_process PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(kavro_platform_process PUBLIC kavro_platform_core)
kavro_forbid_widgets(kavro_platform_process)
