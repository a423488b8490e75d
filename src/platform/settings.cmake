# The settings store on Linux: an INI file in a private folder.
add_library(kavro_platform_settings STATIC
  ${CMAKE_CURRENT_LIST_DIR}/SettingsStore.h ${CMAKE_CURRENT_LIST_DIR}/SettingsStore.cpp
)
target_include_directories(kavro_platform_settings PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(kavro_platform_settings PUBLIC Qt6::Core)
kavro_forbid_widgets(kavro_platform_settings)
