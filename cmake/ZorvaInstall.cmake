# Install rules of the program and its desktop integration (GNUInstallDirs).
# Every installed desktop name carries the application id, derived from
# ZORVA_PRODUCT_DOMAIN exactly as zorva::app_identifier() derives it at run
# time ("zorva.dev" gives "dev.zorva.desktop"), so the desktop entry, the
# icon, the metainfo and the window class (set in main.cpp) agree. The package
# test checks the window's class against the installed desktop entry.

# The product domain's labels reversed, then "desktop".
function(zorva_app_identifier out domain)
  string(REPLACE "." ";" labels "${domain}")
  list(REMOVE_ITEM labels "")
  list(REVERSE labels)
  list(APPEND labels desktop)
  list(JOIN labels "." id)
  set(${out} "${id}" PARENT_SCOPE)
endfunction()

# zorva_install_program(<target> ICON_DIR <dir with hicolor/<N>x<N>.png>)
function(zorva_install_program target)
  cmake_parse_arguments(ARG "" "ICON_DIR" "" ${ARGN})
  zorva_app_identifier(ZORVA_APP_ID "${ZORVA_PRODUCT_DOMAIN}")
  set(ZORVA_PROGRAM_NAME ${target})
  set(ZORVA_VERSION ${PROJECT_VERSION})
  set(ZORVA_HOME_PAGE "https://${ZORVA_PRODUCT_DOMAIN}")
  set(src ${PROJECT_SOURCE_DIR}/packaging)
  set(out ${PROJECT_BINARY_DIR}/packaging)
  set(docdir ${CMAKE_INSTALL_DATADIR}/doc/${target})

  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  configure_file(${src}/app.desktop.in ${out}/${ZORVA_APP_ID}.desktop @ONLY)
  install(FILES ${out}/${ZORVA_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

  configure_file(${src}/app.metainfo.xml.in ${out}/${ZORVA_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${out}/${ZORVA_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

  foreach(size 16 24 32 48 64 128 256 512)
    install(FILES ${ARG_ICON_DIR}/hicolor/${size}x${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${ZORVA_APP_ID}.png)
  endforeach()

  # Debian wants the manual page and the changelog compressed, without a
  # time stamp in the gzip header (reproducible).
  configure_file(${src}/${target}.1.in ${out}/${target}.1 @ONLY)
  configure_file(${src}/changelog ${out}/changelog COPYONLY)
  set(compressed)
  foreach(name ${target}.1 changelog)
    add_custom_command(OUTPUT ${out}/${name}.gz
      COMMAND gzip -9nc ${out}/${name} > ${out}/${name}.gz
      DEPENDS ${out}/${name} VERBATIM)
    list(APPEND compressed ${out}/${name}.gz)
  endforeach()
  add_custom_target(${target}-docs ALL DEPENDS ${compressed})
  install(FILES ${out}/${target}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${out}/changelog.gz ${src}/copyright DESTINATION ${docdir})

  set(ZORVA_APP_ID ${ZORVA_APP_ID} PARENT_SCOPE)
endfunction()
