# Installation and the Debian package. The programs and Plug-ins/ live together in lib/tolvex (the
# builders look for the stubs beside the running program), with the two commands linked into bin; the
# desktop files go where the freedesktop.org specifications look for them.

set(TVX_PROGRAM_DIR "lib/tolvex")

# tolvex-cli hands every command but info to tolvex-cli-full, which it finds beside itself.
install(TARGETS tolvex-cli tolvex-cli-full RUNTIME DESTINATION "${TVX_PROGRAM_DIR}")
set(tvx_linked_programs tolvex-cli)
if(TARGET tolvex)
  install(TARGETS tolvex RUNTIME DESTINATION "${TVX_PROGRAM_DIR}")
  list(APPEND tvx_linked_programs tolvex)
endif()
foreach(stub IN ITEMS tolvex_stub tolvex_scr_stub)
  if(TARGET ${stub})
    # As files, not targets: a stripping install (the package's) would drop the trailer that ends each
    # stub, and the builder would find no player. The build has stripped them already.
    install(PROGRAMS "$<TARGET_FILE:${stub}>" DESTINATION "${TVX_PROGRAM_DIR}/Plug-ins")
  endif()
endforeach()
if(EXISTS "${CMAKE_SOURCE_DIR}/help")
  install(DIRECTORY "${CMAKE_SOURCE_DIR}/help/" DESTINATION "${TVX_PROGRAM_DIR}/help")
endif()
# Relative links, so that a package's staging folder and the installed system both resolve them.
foreach(program IN LISTS tvx_linked_programs)
  install(CODE "
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    file(CREATE_LINK \"../${TVX_PROGRAM_DIR}/${program}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/${program}\" SYMBOLIC)
    message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/${program}\")")
endforeach()

set(tvx_data "${CMAKE_SOURCE_DIR}/data")
configure_file("${tvx_data}/org.tolvex.Tolvex.metainfo.xml" "${CMAKE_BINARY_DIR}/data/org.tolvex.Tolvex.metainfo.xml"
               @ONLY)
install(FILES "${tvx_data}/org.tolvex.Tolvex.desktop" DESTINATION share/applications)
install(FILES "${CMAKE_BINARY_DIR}/data/org.tolvex.Tolvex.metainfo.xml" DESTINATION share/metainfo)
install(FILES "${tvx_data}/tolvex.xml" DESTINATION share/mime/packages)
install(FILES "${tvx_data}/tolvex.thumbnailer" DESTINATION share/thumbnailers)
install(FILES "${tvx_data}/icons/org.tolvex.Tolvex.svg" DESTINATION share/icons/hicolor/scalable/apps)
install(FILES "${tvx_data}/icons/org.tolvex.Tolvex.svg" DESTINATION share/icons/hicolor/scalable/mimetypes
        RENAME application-x-tolvex-project.svg)

# cpack -G DEB: the libraries' packages come from dpkg-shlibdeps; Qt's platform plugins and a MIDI
# SoundFont are not libraries the programs link, so they are named. The triggers of shared-mime-info and
# desktop-file-utils refresh the desktop's caches.
set(CPACK_PACKAGE_NAME "tolvex")
set(CPACK_PACKAGE_VENDOR "Tolvex")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Turn pictures into musical animations")
set(CPACK_PACKAGE_DESCRIPTION
    "Tolvex PRO makes animated GIFs that carry sounds bound to their frames, transition effects, a background
and window options, plays and edits them, and builds projectors, screen savers, SWF movies, HTML pages and
installer scripts from them. tolvex-cli does the same without a display.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tolvex <support@tolvex.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION "graphics")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, timgm6mb-soundfont | sound-font")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
include(CPack)
