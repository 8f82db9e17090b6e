# lintova_embed_assets(<target> FUNCTION <name> ASSETS "/path=file" ...) adds a generated
# source to <target> that returns the files as embedded page assets.
function(lintova_embed_assets target)
  cmake_parse_arguments(EMBED "" "FUNCTION" "ASSETS" ${ARGN})
  set(output "${CMAKE_CURRENT_BINARY_DIR}/${EMBED_FUNCTION}.cpp")
  set(files "")
  foreach(pair IN LISTS EMBED_ASSETS)
    string(REPLACE "=" ";" parts "${pair}")
    list(GET parts 1 file)
    list(APPEND files "${file}")
  endforeach()
  # A list separator would be split by add_custom_command; "|" survives.
  string(REPLACE ";" "|" assets "${EMBED_ASSETS}")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} "-DOUTPUT=${output}" "-DFUNCTION=${EMBED_FUNCTION}"
            "-DFILES=${assets}" -P "${PROJECT_SOURCE_DIR}/cmake/embed_assets.cmake"
    DEPENDS ${files} "${PROJECT_SOURCE_DIR}/cmake/embed_assets.cmake"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
endfunction()
