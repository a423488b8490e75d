# The desktop session around the program: termination signals turned into
# Qt signals, and the login manager's shutdown lock during firmware updates.
add_library(kavro_platform_session STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ShutdownInhibitor.h
  ${CMAKE_CURRENT_LIST_DIR}/LogindShutdownInhibitor.h ${CMAKE_CURRENT_LIST_DIR}/LogindShutdownInhibitor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TerminationSignals.h ${CMAKE_CURRENT_LIST_DIR}/TerminationSignals.cpp
)
target_include_directories(kavro_platform_session PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(kavro_platform_session PUBLIC Qt6::Core Qt6::DBus)
kavro_forbid_widgets(kavro_platform_session)
