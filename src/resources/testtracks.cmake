# The two test tracks of the equalizer's player (game and movie scene),
# synthesised at build time by kavro_testtracks and compiled in under :/audio/.
add_executable(kavro_testtracks ${CMAKE_CURRENT_SOURCE_DIR}/testtracks/main.cpp)

set(kavro_tracks_dir ${CMAKE_CURRENT_BINARY_DIR}/audio)
set(kavro_tracks ${kavro_tracks_dir}/game.wav ${kavro_tracks_dir}/movie.wav)
set_source_files_properties(${kavro_tracks} PROPERTIES GENERATED TRUE)
add_custom_command(OUTPUT ${kavro_tracks}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${kavro_tracks_dir}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:kavro_testtracks> ${kavro_tracks_dir}
  DEPENDS kavro_testtracks
  COMMENT "Synthesising the test tracks"
  VERBATIM)
qt_add_resources(kavro_resources kavro_test_tracks
  PREFIX /audio
  BASE ${kavro_tracks_dir}
  FILES ${kavro_tracks})
