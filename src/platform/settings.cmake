# The settings store on Linux: an INI file in a private folder, held in
# memory and saved by its own writer thread.
add_library(kavro_platform_settings STATIC
  ${CMAKE_CURRENT_LIST_DIR}/SettingsStore.h ${CMAKE_CURRENT_LIST_DIR}/SettingsStore.cpp
)
target_include_directories(kavro_platform_settings PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(kavro_platform_settings PUBLIC Qt6::Core kavro_platform_localfile)
kavro_forbid_widgets(kavro_platform_settings)
