# The sound system: the interface the audio controller uses, its libpulse
# implementation and an in-memory one for tests.
add_library(kavro_platform_audio STATIC
  ${CMAKE_CURRENT_LIST_DIR}/AudioSystem.h ${CMAKE_CURRENT_LIST_DIR}/AudioSystem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AudioListenerRegistry.h ${CMAKE_CURRENT_LIST_DIR}/AudioListenerRegistry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PulseAudioSystem.h ${CMAKE_CURRENT_LIST_DIR}/PulseAudioSystem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InMemoryAudioSystem.h ${CMAKE_CURRENT_LIST_DIR}/InMemoryAudioSystem.cpp
)
target_include_directories(kavro_platform_audio PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(kavro_platform_audio PUBLIC Qt6::Core PRIVATE PkgConfig::PULSE Threads::Threads)
kavro_forbid_widgets(kavro_platform_audio)
