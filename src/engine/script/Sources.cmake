# The frame server: the engine's reader of the scripts the program writes.
target_sources(clivora_engine PRIVATE
  engine/script/ScriptLexer.cpp engine/script/ScriptParser.cpp engine/script/ScriptEvaluator.cpp
  engine/script/ScriptFunctions.cpp engine/script/FilterText.cpp engine/script/SourceFacts.cpp
  engine/script/SubtitleStyle.cpp engine/script/ScriptGraph.cpp
  engine/script/ScriptSource.cpp engine/script/SubtitleCharset.cpp engine/script/TempTextFile.cpp
)

# The library script the scripts import, copied into the program folder's Plugins.
set(CLIVORA_DPF ${CLIVORA_BIN_DIR}/Plugins/DPF.pat)
add_custom_command(
  OUTPUT ${CLIVORA_DPF}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/data/Plugins/DPF.pat ${CLIVORA_DPF}
  DEPENDS ${PROJECT_SOURCE_DIR}/data/Plugins/DPF.pat
  COMMENT "Copying Plugins/DPF.pat")
add_custom_target(clivora_frameserver_library ALL DEPENDS ${CLIVORA_DPF})
add_dependencies(clivora_program_folder clivora_frameserver_library)
