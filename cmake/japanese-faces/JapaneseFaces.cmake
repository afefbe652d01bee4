# Japanese faces of the program's own: the system's Noto Sans CJK JP faces (proportional and
# monospaced, regular and bold) cut down to the characters of the string tables, the
# application catalogue and the sources' fixed texts by subset-font.py (fontTools), renamed
# "Tarvel Sans CJK JP" and "Tarvel Sans Mono CJK JP" in every name they go by, and built in
# as Qt resources under :/fonts/<role>/<the system family cut>/<style>.otf
# (app/frame/InterfaceFonts reads them). A collection is 20 MB, of which the few hundred
# glyphs the interface draws are spread over 15 MB of outlines; the cut faces are a quarter
# of a megabyte each. They go under the SIL Open Font License as the faces they were cut
# from, whose text (OFL.txt, beside this file) is installed with the program.
# Where the system's faces or fontTools (Debian: python3-fonttools) are missing the build
# goes on without them and installs no licence, and Japanese falls back to whatever the
# system has, as it would anyway.
set(TARVEL_CJK_FONT_FOLDER "/usr/share/fonts/opentype/noto" CACHE PATH
  "Folder of NotoSansCJK-Regular.ttc and NotoSansCJK-Bold.ttc, cut into the program's Japanese faces")

function(tarvel_add_japanese_faces target)
  set(here "${PROJECT_SOURCE_DIR}/cmake/japanese-faces")
  set(python "")
  find_program(TARVEL_SYSTEM_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
  find_program(TARVEL_PYTHON3 python3)
  foreach(candidate ${TARVEL_PYTHON3} ${TARVEL_SYSTEM_PYTHON3})
    execute_process(COMMAND ${candidate} -c "import fontTools.subset" RESULT_VARIABLE failed
      OUTPUT_QUIET ERROR_QUIET)
    if(NOT failed)
      set(python ${candidate})
      break()
    endif()
  endforeach()
  foreach(weight Regular Bold)
    if(NOT EXISTS "${TARVEL_CJK_FONT_FOLDER}/NotoSansCJK-${weight}.ttc")
      message(STATUS "No ${TARVEL_CJK_FONT_FOLDER}/NotoSansCJK-${weight}.ttc: Japanese is drawn with the system's faces")
      return()
    endif()
  endforeach()
  if(NOT python)
    message(STATUS "No python3 with fontTools (python3-fonttools): Japanese is drawn with the system's faces")
    return()
  endif()

  set(out "${CMAKE_CURRENT_BINARY_DIR}/japanese-faces")
  file(MAKE_DIRECTORY "${out}")
  file(GLOB_RECURSE texts CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/app/*.cpp" "${PROJECT_SOURCE_DIR}/app/*.h"
    "${PROJECT_SOURCE_DIR}/app/resources/*.json")
  add_custom_command(OUTPUT "${out}/characters.txt"
    COMMAND ${python} "${here}/subset-font.py" characters "${out}/characters.txt" ${texts}
    DEPENDS "${here}/subset-font.py" ${texts}
    COMMENT "Collecting the characters of the program's texts" VERBATIM)

  # The collection holds each face in five regional forms; the Japanese ones are numbers 0
  # (proportional) and 5 (monospaced), under the families below.
  set(files "")
  foreach(role proportional monospaced)
    if(role STREQUAL "proportional")
      set(number 0)
      set(system "Noto Sans CJK JP")
      set(family "Tarvel Sans CJK JP")
    else()
      set(number 5)
      set(system "Noto Sans Mono CJK JP")
      set(family "Tarvel Sans Mono CJK JP")
    endif()
    foreach(weight Regular Bold)
      set(file "${out}/${role}-${weight}.otf")
      add_custom_command(OUTPUT "${file}"
        COMMAND ${python} "${here}/subset-font.py" face "${TARVEL_CJK_FONT_FOLDER}/NotoSansCJK-${weight}.ttc"
          ${number} "${family}" "${out}/characters.txt" "${file}"
        DEPENDS "${here}/subset-font.py" "${out}/characters.txt" "${TARVEL_CJK_FONT_FOLDER}/NotoSansCJK-${weight}.ttc"
        COMMENT "Cutting ${family} ${weight} down to the program's characters" VERBATIM)
      set_source_files_properties("${file}" PROPERTIES GENERATED TRUE QT_RESOURCE_ALIAS "${role}/${system}/${weight}.otf")
      list(APPEND files "${file}")
    endforeach()
  endforeach()
  # Uncompressed, so the faces are read in place from the program's file, never copied.
  qt_add_resources(${target} tarvel_japanese_faces PREFIX "/fonts" BASE "${out}" FILES ${files}
    OPTIONS -no-compress)
  # A component of its own, so that a test can install it alone; a plain install takes it too.
  install(FILES "${here}/OFL.txt" DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/tarvel-monitor"
    COMPONENT japanese-faces-licence)
  set_property(GLOBAL PROPERTY TARVEL_JAPANESE_FACES_BUILT TRUE)
endfunction()
