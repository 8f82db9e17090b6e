# lintova_generate_context(<target> [FRONTEND <folder>]) adds to <target> the context data
# that the generator writes from config/lintova.json and the page files (the configured
# front-end folder unless FRONTEND names another, as tests do for their probe pages).
function(lintova_generate_context target)
  cmake_parse_arguments(GEN "" "FRONTEND" "" ${ARGN})
  set(config "${PROJECT_SOURCE_DIR}/config/lintova.json")
  set(frontend "${GEN_FRONTEND}")
  if(NOT frontend)
    set(frontend "${PROJECT_SOURCE_DIR}/ui")
  endif()
  file(GLOB_RECURSE pages CONFIGURE_DEPENDS "${frontend}/*")
  set(output "${CMAKE_CURRENT_BINARY_DIR}/${target}_context.cpp")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND lintova_context_generator "${config}" "${GEN_FRONTEND}" "${output}"
    DEPENDS lintova_context_generator "${config}" "${PROJECT_SOURCE_DIR}/config/icons/icon.png"
            ${pages}
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
endfunction()
