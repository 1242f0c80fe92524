# Two layouts of one build.
# folder: one self-contained folder the user can write, with the settings
#   file and the temporary folder beside the executable (cmake --install,
#   scripts/install.sh and the release archive).
# system: /usr/bin, /usr/share/... for every user, the Debian package; the
#   program then keeps its files in the user's XDG folders.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX "$ENV{HOME}/.local/opt/vantrel" CACHE PATH
      "Install folder (self-contained)" FORCE)
endif()
set(VANTREL_MAINTAINER "Vantrel Maintainers <maintainers@vantrel.invalid>" CACHE STRING
    "Maintainer of the Debian package, as Name <address>")

# Application icons drawn at build time.
set(VANTREL_ICON_SIZES 16 22 24 32 48 64 128 256)
add_executable(vantrel_icongen ${PROJECT_SOURCE_DIR}/desktop/AppIconGenerator.cpp)
target_link_libraries(vantrel_icongen PRIVATE vantrel_core)
set(VANTREL_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(icon_files)
foreach(size ${VANTREL_ICON_SIZES})
  list(APPEND icon_files ${VANTREL_ICON_DIR}/vantrel-${size}.png)
endforeach()
add_custom_command(OUTPUT ${icon_files}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VANTREL_ICON_DIR}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
          $<TARGET_FILE:vantrel_icongen> ${VANTREL_ICON_DIR} ${VANTREL_ICON_SIZES}
  DEPENDS vantrel_icongen
  COMMENT "Drawing the application icons" VERBATIM)
add_custom_target(vantrel_icons ALL DEPENDS ${icon_files})

# The manual page and the package's changelog, compressed as Debian wants
# them (no name or time stamp in the gzip header).
set(VANTREL_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package)
# They and the AppStream metadata carry the project's version, filled in here.
configure_file(${PROJECT_SOURCE_DIR}/desktop/debian/changelog.in
               ${VANTREL_PACKAGE_DIR}/changelog @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/desktop/vantrel.1.in ${VANTREL_PACKAGE_DIR}/vantrel.1 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/desktop/org.vantrel.Vantrel.metainfo.xml.in
               ${VANTREL_PACKAGE_DIR}/org.vantrel.Vantrel.metainfo.xml @ONLY)
add_custom_command(
  OUTPUT ${VANTREL_PACKAGE_DIR}/vantrel.1.gz ${VANTREL_PACKAGE_DIR}/changelog.gz
  COMMAND gzip -9n -c vantrel.1 > vantrel.1.gz
  COMMAND gzip -9n -c changelog > changelog.gz
  WORKING_DIRECTORY ${VANTREL_PACKAGE_DIR}
  DEPENDS ${VANTREL_PACKAGE_DIR}/vantrel.1 ${VANTREL_PACKAGE_DIR}/changelog
  COMMENT "Compressing the manual page and the changelog" VERBATIM)
add_custom_target(vantrel_package_files ALL
  DEPENDS ${VANTREL_PACKAGE_DIR}/vantrel.1.gz ${VANTREL_PACKAGE_DIR}/changelog.gz)

set(help_pattern FILES_MATCHING PATTERN "*.html" PATTERN "*.css")

# folder
install(TARGETS vantrel RUNTIME DESTINATION . COMPONENT folder)
install(FILES ${CMAKE_BINARY_DIR}/vantrel.chm DESTINATION . OPTIONAL COMPONENT folder)
install(DIRECTORY ${VANTREL_HELP_DIR}/ DESTINATION help COMPONENT folder ${help_pattern})
install(FILES ${icon_files} DESTINATION icons COMPONENT folder)
install(FILES ${PROJECT_SOURCE_DIR}/desktop/vantrel.desktop DESTINATION . COMPONENT folder)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/install.sh
                 ${PROJECT_SOURCE_DIR}/scripts/uninstall.sh DESTINATION . COMPONENT folder)

# system (only by name: cmake --install --component system, or the package)
set(system COMPONENT system EXCLUDE_FROM_ALL)
install(TARGETS vantrel RUNTIME DESTINATION bin ${system})
install(FILES ${CMAKE_BINARY_DIR}/vantrel.chm DESTINATION share/vantrel OPTIONAL ${system})
install(DIRECTORY ${VANTREL_HELP_DIR}/ DESTINATION share/vantrel/help ${system}
        ${help_pattern})
foreach(size ${VANTREL_ICON_SIZES})
  install(FILES ${VANTREL_ICON_DIR}/vantrel-${size}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME vantrel.png ${system})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/desktop/vantrel.desktop DESTINATION share/applications
        ${system})
install(FILES ${VANTREL_PACKAGE_DIR}/org.vantrel.Vantrel.metainfo.xml
        DESTINATION share/metainfo ${system})
install(FILES ${VANTREL_PACKAGE_DIR}/vantrel.1.gz DESTINATION share/man/man1 ${system})
install(FILES ${PROJECT_SOURCE_DIR}/desktop/debian/copyright ${VANTREL_PACKAGE_DIR}/changelog.gz
        DESTINATION share/doc/vantrel ${system})
install(FILES ${PROJECT_SOURCE_DIR}/desktop/debian/lintian-overrides
        DESTINATION share/lintian/overrides RENAME vantrel ${system})

# cpack: the release archive of the folder (vantrel-<version>-linux-<arch>.tar.gz);
# cpack -G DEB: the Debian package of the system layout (vantrel_<version>_<arch>.deb).
set(CPACK_GENERATOR TGZ)
set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VENDOR "Vantrel")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tray audio recorder that records any input to MP3")
set(CPACK_PACKAGE_FILE_NAME "vantrel-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackLayout.cmake)
configure_file(${PROJECT_SOURCE_DIR}/cmake/CPackLayout.cmake.in ${CPACK_PROJECT_CONFIG_FILE} @ONLY)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VANTREL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The synopsis is the summary above; this is the long description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "\
Vantrel lives in the system tray. A click on its icon records the chosen
input (a microphone, a line input or the mix of what is playing) at one of
twenty quality presets, encoding to MP3 while it captures, and the icon
becomes a level meter. The next click stops and saves the recording,
optionally with an ID3v1 tag. A wizard finds an input level that does not
clip. It works on PulseAudio and PipeWire desktops.")
if(VANTREL_WEBSITE_URL)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VANTREL_WEBSITE_URL}")
endif()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads its display plugin at run time; shlibdeps cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# xdg-open for Help and the links; a sound server to record from.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, pipewire-pulse | pulseaudio")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
