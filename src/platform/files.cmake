# Private folders for files that another user must not be able to swap.
add_library(kavro_platform_files STATIC
  ${CMAKE_CURRENT_LIST_DIR}/PrivateDirectory.h ${CMAKE_CURRENT_LIST_DIR}/PrivateDirectory.cpp
)
target_include_directories(kavro_platform_files PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
kavro_forbid_widgets(kavro_platform_files)

# The program's own files: read as regular files within a cap, written
# atomically with every step checked.
add_library(kavro_platform_localfile STATIC
  ${CMAKE_CURRENT_LIST_DIR}/BoundedFileReader.h ${CMAKE_CURRENT_LIST_DIR}/BoundedFileReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AtomicFileWriter.h ${CMAKE_CURRENT_LIST_DIR}/AtomicFileWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileWriteQueue.h ${CMAKE_CURRENT_LIST_DIR}/FileWriteQueue.cpp
)
target_include_directories(kavro_platform_localfile PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(kavro_platform_localfile PUBLIC Qt6::Core Threads::Threads)
kavro_forbid_widgets(kavro_platform_localfile)
