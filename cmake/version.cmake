# Run at build time (cmake -P), so that the commit named is the one built, not the one configured.
# In: SOURCE_DIR, GIT (may be empty), VERSION, IN, OUT. Writes OUT only when its text changes.
set(AGVSIM_VERSION_TEXT "${VERSION}")
if(GIT AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
    OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE rc)
  if(rc EQUAL 0 AND commit)
    execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" status --porcelain --untracked-files=no
      OUTPUT_VARIABLE changes ERROR_QUIET RESULT_VARIABLE rc)
    if(rc EQUAL 0 AND changes)
      set(commit "${commit}, modified")
    endif()
    set(AGVSIM_VERSION_TEXT "${VERSION} (git ${commit})")
  endif()
endif()
configure_file("${IN}" "${OUT}" @ONLY)
