# The include scan of kavro_below_program(). Included by Kavro.cmake; run
# with -P at build time it scans the files listed in FILES and touches STAMP.

function(kavro_scan_app_includes files out)
  set(hits)
  foreach(f IN LISTS files)
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]app/")
    foreach(line IN LISTS lines)
      string(STRIP "${line}" line)
      list(APPEND hits "${f}: ${line}")
    endforeach()
  endforeach()
  set(${out} ${hits} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND FILES)
  file(READ ${FILES} files)
  kavro_scan_app_includes("${files}" hits)
  if(hits)
    string(REPLACE ";" "\n  " hits "${hits}")
    message(FATAL_ERROR "${TARGET} includes from src/app/, which sits above it:\n  ${hits}")
  endif()
  file(TOUCH ${STAMP})
endif()
