# The include scan of the build's floors (kavro_below_program() and
# kavro_below()). Included by Kavro.cmake; run with -P at build time it scans
# the files listed in FILES for includes of the folders in ABOVE (joined with
# "|") and touches STAMP.

function(kavro_scan_includes files above out)
  set(hits)
  foreach(f IN LISTS files)
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](${above})/")
    foreach(line IN LISTS lines)
      string(STRIP "${line}" line)
      list(APPEND hits "${f}: ${line}")
    endforeach()
  endforeach()
  set(${out} ${hits} PARENT_SCOPE)
endfunction()

# The error for `hits` of `target`, whose folders above are `above`.
function(kavro_floor_failure target above hits)
  string(REPLACE "|" "/, src/" folders "src/${above}/")
  string(REPLACE ";" "\n  " hits "${hits}")
  message(FATAL_ERROR "${target} includes from ${folders} above it:\n  ${hits}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND FILES)
  file(READ ${FILES} files)
  kavro_scan_includes("${files}" "${ABOVE}" hits)
  if(hits)
    kavro_floor_failure(${TARGET} "${ABOVE}" "${hits}")
  endif()
  file(TOUCH ${STAMP})
endif()
