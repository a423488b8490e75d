# Which physical device a HID interface or an audio endpoint belongs to:
# the resolver interface, its sysfs implementation and an in-memory one.
add_library(kavro_platform_devicecontainer STATIC
  ${CMAKE_CURRENT_LIST_DIR}/DeviceContainerResolver.h ${CMAKE_CURRENT_LIST_DIR}/DeviceContainerResolver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SysfsDeviceContainerResolver.h ${CMAKE_CURRENT_LIST_DIR}/SysfsDeviceContainerResolver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InMemoryDeviceContainerResolver.h ${CMAKE_CURRENT_LIST_DIR}/InMemoryDeviceContainerResolver.cpp
)
target_include_directories(kavro_platform_devicecontainer PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(kavro_platform_devicecontainer PUBLIC Qt6::Core kavro_platform_audio kavro_platform_placement PRIVATE kavro_platform_core)
kavro_forbid_widgets(kavro_platform_devicecontainer)
