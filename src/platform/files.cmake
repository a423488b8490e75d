# Private folders for files that another user must not be able to swap.
add_library(kavro_platform_files STATIC
  ${CMAKE_CURRENT_LIST_DIR}/PrivateDirectory.h ${CMAKE_CURRENT_LIST_DIR}/PrivateDirectory.cpp
)
target_include_directories(kavro_platform_files PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
kavro_forbid_widgets(kavro_platform_files)
