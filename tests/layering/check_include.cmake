# Builds one include probe and checks that its header was found or refused.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${TARGET}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
string(FIND "${out}" "${HEADER}: No such file or directory" missing)
if(EXPECT STREQUAL "found")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${HEADER} should build through its library:\n${out}")
  endif()
elseif(result EQUAL 0 OR missing EQUAL -1)
  message(FATAL_ERROR "${HEADER} should not be found (result ${result}):\n${out}")
endif()
