# HID backend (hidapi over hidraw) and hot-plug sources (udev, polling, and an
# in-memory one for tests).
add_library(kavro_platform_hid STATIC
  ${CMAKE_CURRENT_LIST_DIR}/HidBackend.h
  ${CMAKE_CURRENT_LIST_DIR}/HidapiBackend.h ${CMAKE_CURRENT_LIST_DIR}/HidapiBackend.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HidHotplugSource.h
  ${CMAKE_CURRENT_LIST_DIR}/UdevHidHotplugSource.h ${CMAKE_CURRENT_LIST_DIR}/UdevHidHotplugSource.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PollingHidHotplugSource.h ${CMAKE_CURRENT_LIST_DIR}/PollingHidHotplugSource.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SystemHidHotplugSource.h ${CMAKE_CURRENT_LIST_DIR}/SystemHidHotplugSource.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ManualHidHotplugSource.h ${CMAKE_CURRENT_LIST_DIR}/ManualHidHotplugSource.cpp
)
target_include_directories(kavro_platform_hid PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(kavro_platform_hid
  PUBLIC kavro_platform_core Qt6::Core
  PRIVATE PkgConfig::HIDAPI PkgConfig::UDEV)
kavro_forbid_widgets(kavro_platform_hid)
