# Test builds without a vendor key get a throw-away minisign key pair, made once per build
# directory with the real minisign. TARVUNO_UPDATE_PUBKEY is then set (for this build only) to
# the Base64 of the .pub file; tests find the secret key at TARVUNO_TEST_SECRET_KEY_FILE.
# The keys never leave the build directory.
if(TARVUNO_UPDATE_PUBKEY STREQUAL "" AND NOT CMAKE_BUILD_TYPE STREQUAL "Release")
  find_program(MINISIGN_EXECUTABLE minisign REQUIRED)
  find_program(BASE64_EXECUTABLE base64 REQUIRED)
  set(TARVUNO_TEST_KEY_DIR "${CMAKE_BINARY_DIR}/test-keys")
  set(TARVUNO_TEST_PUBLIC_KEY_FILE "${TARVUNO_TEST_KEY_DIR}/update.pub")
  set(TARVUNO_TEST_SECRET_KEY_FILE "${TARVUNO_TEST_KEY_DIR}/update.key")
  if(NOT EXISTS "${TARVUNO_TEST_SECRET_KEY_FILE}")
    file(MAKE_DIRECTORY "${TARVUNO_TEST_KEY_DIR}")
    execute_process(
      COMMAND "${MINISIGN_EXECUTABLE}" -G -W -f
              -p "${TARVUNO_TEST_PUBLIC_KEY_FILE}" -s "${TARVUNO_TEST_SECRET_KEY_FILE}"
      RESULT_VARIABLE keygen_result
      OUTPUT_QUIET ERROR_QUIET)
    if(NOT keygen_result EQUAL 0)
      message(FATAL_ERROR "minisign could not make the test update key (${keygen_result})")
    endif()
  endif()
  execute_process(
    COMMAND "${BASE64_EXECUTABLE}" -w0 "${TARVUNO_TEST_PUBLIC_KEY_FILE}"
    OUTPUT_VARIABLE TARVUNO_UPDATE_PUBKEY
    OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  message(STATUS "Update public key: test key from ${TARVUNO_TEST_PUBLIC_KEY_FILE}")
endif()
