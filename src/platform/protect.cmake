# Data protection for the current user: AES-256-GCM under a per-user key file.
add_library(kavro_platform_protect STATIC
  ${CMAKE_CURRENT_LIST_DIR}/DataProtection.h
  ${CMAKE_CURRENT_LIST_DIR}/AesGcmSeal.h ${CMAKE_CURRENT_LIST_DIR}/AesGcmSeal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileKeyDataProtection.h ${CMAKE_CURRENT_LIST_DIR}/FileKeyDataProtection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InMemoryDataProtection.h ${CMAKE_CURRENT_LIST_DIR}/InMemoryDataProtection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FailingDataProtection.h
)
target_include_directories(kavro_platform_protect PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(kavro_platform_protect PUBLIC Qt6::Core PRIVATE kavro_platform_localfile OpenSSL::Crypto)
kavro_forbid_widgets(kavro_platform_protect)
