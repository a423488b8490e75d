# Pictures and icons. SVGs are written by hand under svgs/; every PNG (and the
# ICO) is drawn at build time by kavro_artwork, the project's own generator.
add_executable(kavro_artwork generator/main.cpp generator/Artwork.h generator/Artwork.cpp
  generator/TrackIcons.h generator/TrackIcons.cpp)
target_link_libraries(kavro_artwork PRIVATE Qt6::Gui)

# Resource name (under :/images/) -> generated file name.
set(kavro_artwork_names
  "kavro.ico=kavro.ico"
  "murnlotLogo.png=murnlotLogo.png"
  "kavroLogo.png=kavroLogo.png"
  "background.png=background.png"
  "headPortrait.png=headPortrait.png"
  "personalheadPortrait.png=personalheadPortrait.png"
  "headCard.png=headCard.png"
  "tessal-red.png=tessal-red.png"
  "earphones.png=earphones.png"
  "hx7.png=hx7.png"
  "Group 18057.png=theme_18057.png"
  "#6E00FF.png=theme_6E00FF.png"
  "Group 18056.png=theme_18056.png"
  "Group 18058.png=theme_18058.png"
  "Group 18059.png=theme_18059.png"
  "Group computer.png=boot_computer.png"
  "Group dongle.png=boot_dongle.png"
  "Group earphones.png=boot_earphones.png"
  "succeed.png=succeed.png"
  "fail.png=fail.png"
  "visible.png=visible.png"
  "invisible.png=invisible.png"
  "shareClose.png=shareClose.png"
  "headphone_rename_edit.png=headphone_rename_edit.png"
  "tiaoyin.png=tiaoyin.png"
  "shuoming.png=shuoming.png"
  "surround_inner.png=surround_inner.png"
  "surround_middle.png=surround_middle.png"
  "music.png=music.png"
  "hoverMusic.png=hoverMusic.png"
  "game.png=game.png"
  "hoverGame.png=hoverGame.png"
  "movie.png=movie.png"
  "hoverMovie.png=hoverMovie.png"
  "testplay.png=testplay.png"
  "cancel.png=cancel.png"
  "Vector 30.png=vector_30.png"
)

set(kavro_artwork_dir ${CMAKE_CURRENT_BINARY_DIR}/artwork)
set(kavro_artwork_files)
foreach(entry IN LISTS kavro_artwork_names)
  string(FIND "${entry}" "=" eq REVERSE)
  string(SUBSTRING "${entry}" 0 ${eq} alias)
  math(EXPR after "${eq} + 1")
  string(SUBSTRING "${entry}" ${after} -1 file)
  set(path ${kavro_artwork_dir}/${file})
  list(APPEND kavro_artwork_files ${path})
  set_source_files_properties(${path} PROPERTIES GENERATED TRUE QT_RESOURCE_ALIAS "${alias}")
endforeach()

add_custom_command(OUTPUT ${kavro_artwork_files}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:kavro_artwork> ${kavro_artwork_dir}
  DEPENDS kavro_artwork
  COMMENT "Drawing the program's pictures"
  VERBATIM)

file(GLOB kavro_svgs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/svgs/*.svg)

add_library(kavro_resources STATIC KavroResources.h KavroResources.cpp)
target_include_directories(kavro_resources PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
target_link_libraries(kavro_resources PUBLIC Qt6::Core)
qt_add_resources(kavro_resources kavro_images
  PREFIX /images
  BASE ${kavro_artwork_dir}
  FILES ${kavro_artwork_files})
qt_add_resources(kavro_resources kavro_svgs
  PREFIX /
  BASE ${CMAKE_CURRENT_SOURCE_DIR}
  FILES ${kavro_svgs})
