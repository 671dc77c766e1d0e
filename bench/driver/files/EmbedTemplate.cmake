# Turns the template file INPUT into a C++ source OUTPUT that defines
# Bench::Files::defaultTemplateText(). Run by the build with cmake -P.
file(READ ${INPUT} text)
set(delimiter "mvtpl")
string(FIND "${text}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw-string delimiter )${delimiter}\"")
endif()
file(WRITE ${OUTPUT}.tmp
  "// Generated from default.mustache by EmbedTemplate.cmake; edit the template, not this file.\n"
  "#include \"bench/driver/files/Template.hpp\"\n\n"
  "namespace Bench::Files {\n\n"
  "std::string_view defaultTemplateText() {\n"
  "  static constexpr std::string_view text = R\"${delimiter}(${text})${delimiter}\";\n"
  "  return text;\n"
  "}\n\n"
  "}  // namespace Bench::Files\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
