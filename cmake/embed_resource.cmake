# pelmora_embed_resource(TARGET <target> FUNCTION <name> FILE <file>): compiles a text resource
# into <target> as `std::string_view <name>()`, so that nothing is read from disk at run time.
include_guard(GLOBAL)

function(pelmora_embed_resource)
  cmake_parse_arguments(ARG "" "TARGET;FUNCTION;FILE" "" ${ARGN})
  if(NOT ARG_TARGET OR NOT ARG_FUNCTION OR NOT ARG_FILE)
    message(FATAL_ERROR "pelmora_embed_resource needs TARGET, FUNCTION and FILE")
  endif()
  get_filename_component(Input "${ARG_FILE}" ABSOLUTE)
  set(Script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/embed_resource_script.cmake")
  set(Output "${CMAKE_CURRENT_BINARY_DIR}/resources/${ARG_FUNCTION}.cpp")
  add_custom_command(
    OUTPUT "${Output}"
    COMMAND "${CMAKE_COMMAND}" "-DINPUT=${Input}" "-DOUTPUT=${Output}"
            "-DFUNCTION=${ARG_FUNCTION}" -P "${Script}"
    DEPENDS "${Input}" "${Script}"
    COMMENT "Embedding ${ARG_FILE}"
    VERBATIM)
  # The rule belongs to this folder while the target may come from another: a target of this
  # folder runs it before the library is built.
  add_custom_target(${ARG_FUNCTION}Resource DEPENDS "${Output}")
  add_dependencies(${ARG_TARGET} ${ARG_FUNCTION}Resource)
  target_sources(${ARG_TARGET} PRIVATE "${Output}")
endfunction()
