# What the program shell needs of the desktop: the autostart entry, the
# per-user single-instance socket and its lock, and the window corners.
add_library(kavro_platform_shell STATIC
  ${CMAKE_CURRENT_LIST_DIR}/AutoStartEntry.h ${CMAKE_CURRENT_LIST_DIR}/AutoStartEntry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SingleInstanceSocket.h ${CMAKE_CURRENT_LIST_DIR}/SingleInstanceSocket.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InstanceLock.h ${CMAKE_CURRENT_LIST_DIR}/InstanceLock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WindowCorners.h ${CMAKE_CURRENT_LIST_DIR}/WindowCorners.cpp
)
target_include_directories(kavro_platform_shell PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(kavro_platform_shell PUBLIC Qt6::Core kavro_platform_files PRIVATE kavro_platform_localfile)
kavro_forbid_widgets(kavro_platform_shell)
