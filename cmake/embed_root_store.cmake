# Writes the PEM files INPUTS ("|"-separated) into OUTPUT as one C++ string, so the program
# trusts exactly these roots and never reads a store at run time.
string(REPLACE "|" ";" inputs "${INPUTS}")
set(pem "")
foreach(input IN LISTS inputs)
  file(READ "${input}" content)
  if(NOT content MATCHES "-----BEGIN CERTIFICATE-----")
    message(FATAL_ERROR "${input} holds no PEM certificate")
  endif()
  if(content MATCHES "\\)lintova_pem\"")
    message(FATAL_ERROR "${input} holds the literal's delimiter")
  endif()
  string(APPEND pem "${content}\n")
endforeach()
file(WRITE "${OUTPUT}.new"
  "#include \"platform/http/root_store.h\"\n\n"
  "namespace lintova::http {\n\n"
  "std::string_view built_in_root_store() {\n"
  "    static constexpr char pem[] = R\"lintova_pem(${pem})lintova_pem\";\n"
  "    return {pem, sizeof pem - 1};\n"
  "}\n\n"
  "}  // namespace lintova::http\n")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
