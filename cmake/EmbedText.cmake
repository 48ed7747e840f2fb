# embed_text(TARGET NAME SOURCE) turns a text file into a C++ source defining
# `extern const std::string_view NAME` holding its bytes, and adds it to TARGET.
function(embed_text target name source)
  set(output "${CMAKE_CURRENT_BINARY_DIR}/embedded/${name}.cpp")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -DNAME=${name} -DSOURCE=${source} -DOUTPUT=${output}
            -P "${PROJECT_SOURCE_DIR}/cmake/EmbedTextRun.cmake"
    DEPENDS "${source}" "${PROJECT_SOURCE_DIR}/cmake/EmbedTextRun.cmake"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
endfunction()
