# Vantrel keeps its settings file and temporary folder beside the executable,
# so it installs as one folder the user can write: the executable, the help
# and the application icons. scripts/install.sh adds the desktop entry.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX "$ENV{HOME}/.local/opt/vantrel" CACHE PATH
      "Install folder (self-contained)" FORCE)
endif()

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

install(TARGETS vantrel RUNTIME DESTINATION .)
install(FILES ${CMAKE_BINARY_DIR}/vantrel.chm DESTINATION . OPTIONAL)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/help/ DESTINATION help
        FILES_MATCHING PATTERN "*.html" PATTERN "*.css")
install(FILES ${icon_files} DESTINATION icons)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/install.sh
                 ${PROJECT_SOURCE_DIR}/scripts/uninstall.sh DESTINATION .)

# Release archive of that folder: cpack (in the build folder).
set(CPACK_GENERATOR TGZ)
set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VENDOR "Vantrel")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tray audio recorder that records any input to MP3")
set(CPACK_PACKAGE_FILE_NAME "vantrel-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
