string(REPLACE "|" ";" sources "${SOURCES}")
set(content "")
foreach(source ${sources})
  file(READ "${source}" part HEX)
  string(APPEND content "${part}")
endforeach()
string(LENGTH "${content}" hex_length)
math(EXPR byte_count "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${content}")
file(WRITE "${OUTPUT}"
  "#include <string_view>\n"
  "namespace { constexpr char kBytes[] = {${bytes} 0}; }\n"
  "extern const std::string_view ${NAME};\n"
  "const std::string_view ${NAME}(kBytes, ${byte_count});\n")
