# Installation layout and the Debian package (`make package`): the program, its desktop entry
# with the Markdown association, icons at the usual sizes and the AppStream metainfo. The
# application identifier names the desktop entry, the icons and the metainfo alike.

include(GNUInstallDirs)
set(DRAVO_APP_ID "app.dravo.editor")
set(PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging/linux)
set(ICON_OUT ${CMAKE_BINARY_DIR}/icons)

install(TARGETS dravo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PACKAGING_DIR}/${DRAVO_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

configure_file(${PACKAGING_DIR}/${DRAVO_APP_ID}.metainfo.xml
               ${CMAKE_BINARY_DIR}/${DRAVO_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/${DRAVO_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

install(FILES ${PACKAGING_DIR}/icon.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${DRAVO_APP_ID}.svg)

# Bitmap icons are drawn from the one SVG when the package is built.
find_program(RSVG_CONVERT rsvg-convert)
if(RSVG_CONVERT)
  set(ICON_PNGS)
  foreach(size 16 24 32 48 64 128 256 512)
    set(png ${ICON_OUT}/${size}x${size}/${DRAVO_APP_ID}.png)
    add_custom_command(
      OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${ICON_OUT}/${size}x${size}
      COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${PACKAGING_DIR}/icon.svg
      DEPENDS ${PACKAGING_DIR}/icon.svg
      VERBATIM)
    list(APPEND ICON_PNGS ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(icons ALL DEPENDS ${ICON_PNGS})
else()
  message(WARNING "rsvg-convert not found: the package will carry the scalable icon only")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dravo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Dravo")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "What-you-see-is-what-you-get editor for a folder of Markdown notes")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Dravo developers <dev@dravo.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring, xdg-utils")
# No maintainer scripts: the desktop database and the icon cache follow through the triggers of
# desktop-file-utils and hicolor-icon-theme, and a removal leaves no record behind.
include(CPack)
