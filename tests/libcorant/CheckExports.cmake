# Fails unless the shared library exports exactly the C interface.
execute_process(COMMAND nm -D --defined-only ${LIBRARY} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${out}")
set(names)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" name "${line}")
  list(APPEND names ${name})
endforeach()
list(SORT names)
set(expected CreateExecutorHandle DestroyDeviceInfo DestroyExecutorHandle FreeString getUtf16
  iterAllHidDevice ota_update_client ota_update_dongle ota_update_dongle_single_post query_receiver_mode
  read_online_device runAllTask)
list(SORT expected)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "exported: ${names}\nexpected: ${expected}")
endif()
message(STATUS "exports: ${names}")

# The simulated HID layer is test code: the shipped library must not carry it.
execute_process(COMMAND nm -C --defined-only ${LIBRARY} OUTPUT_VARIABLE all ERROR_QUIET RESULT_VARIABLE rc)
if(rc EQUAL 0 AND all MATCHES "Corant::Sim[A-Za-z]*")
  message(FATAL_ERROR "the library carries test code: ${CMAKE_MATCH_0}")
endif()

# Enumeration goes through libudev: a hidapi call here would race the
# program's own hidapi calls, which hold a lock this library cannot see.
execute_process(COMMAND nm -D --undefined-only ${LIBRARY} OUTPUT_VARIABLE imports RESULT_VARIABLE rc)
if(rc EQUAL 0 AND imports MATCHES "[ \n](hid_[a-z_]+)")
  message(FATAL_ERROR "the library calls hidapi: ${CMAKE_MATCH_1}")
endif()
