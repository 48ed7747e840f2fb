# embed_text(TARGET NAME SOURCE...) joins the text files in the order given into a C++ source
# defining `extern const std::string_view NAME` holding their bytes, and adds it to TARGET.
function(embed_text target name)
  set(output "${CMAKE_CURRENT_BINARY_DIR}/embedded/${name}.cpp")
  list(JOIN ARGN "|" sources)
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -DNAME=${name} "-DSOURCES=${sources}" -DOUTPUT=${output}
            -P "${PROJECT_SOURCE_DIR}/cmake/EmbedTextRun.cmake"
    DEPENDS ${ARGN} "${PROJECT_SOURCE_DIR}/cmake/EmbedTextRun.cmake"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
endfunction()
