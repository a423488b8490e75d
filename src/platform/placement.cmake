# Where a HID interface sits on the USB bus: the interface, its sysfs
# implementation and an in-memory one for the simulated bus.
add_library(kavro_platform_placement STATIC
  ${CMAKE_CURRENT_LIST_DIR}/UsbPlacement.h ${CMAKE_CURRENT_LIST_DIR}/UsbPlacement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SysfsUsbPlacement.h ${CMAKE_CURRENT_LIST_DIR}/SysfsUsbPlacement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InMemoryUsbPlacement.h ${CMAKE_CURRENT_LIST_DIR}/InMemoryUsbPlacement.cpp
)
target_include_directories(kavro_platform_placement PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(kavro_platform_placement PUBLIC Qt6::Core PRIVATE kavro_platform_core)
kavro_forbid_widgets(kavro_platform_placement)
