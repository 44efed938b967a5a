# Installation and the Debian package.
#
# `cmake --install` lays out, below the prefix:
#   bin/tunesmith, bin/tunesmith-cli
#   share/tunesmith/help.htm                       (app/CMakeLists.txt; found by helpPagePath)
#   share/applications/tunesmith.desktop
#   share/icons/hicolor/scalable/apps/tunesmith.svg and hicolor/NxN/apps/tunesmith.png
#   share/metainfo/invalid.tunesmith.Tunesmith.metainfo.xml
# `cpack -G DEB` in a build folder makes tunesmith_<version>_<arch>.deb for the prefix /usr, its
# dependencies read from the programs' libraries (dpkg-shlibdeps) plus the Qt platform plugins and
# the desktop's helpers that the program runs.
include(GNUInstallDirs)

install(TARGETS tunesmith-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(TSM_BUILD_GUI)
    set(_tsm_packaging ${CMAKE_CURRENT_LIST_DIR})
    install(FILES ${_tsm_packaging}/tunesmith.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${_tsm_packaging}/invalid.tunesmith.Tunesmith.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    install(FILES ${_tsm_packaging}/icons/tunesmith.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
    foreach(size 48 64 128 256)
        install(FILES ${_tsm_packaging}/icons/hicolor/${size}x${size}/apps/tunesmith.png
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
endif()

set(CPACK_PACKAGE_NAME tunesmith)
set(CPACK_PACKAGE_VENDOR "The Tunesmith developers")
set(CPACK_PACKAGE_CONTACT "The Tunesmith developers <author@tunesmith.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_HOMEPAGE_URL "https://tunesmith.invalid/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TSM_BUILD_GUI)
    # Added to what dpkg-shlibdeps finds: the platform plugins (xcb, wayland), Qt's translations
    # (Qt's own buttons and file dialogs in Russian), the shared MIME database for type names,
    # xdg-utils for the desktop's default programs.
    set(CPACK_DEBIAN_PACKAGE_DEPENDS
        "qt6-qpa-plugins, qt6-translations-l10n, shared-mime-info, xdg-utils")
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hicolor-icon-theme")
    set(CPACK_DEBIAN_PACKAGE_SUGGESTS "audacious, hardinfo")
endif()
# The long description; CPack puts the summary line before it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tunesmith renames MP3 files after their tags by a name mask and edits their
ID3v1 and ID3v2 tags, in a window that looks like a file explorer: the folder
tree, the file list and a tag editor with the stream facts, the picture and
the lyrics of the selected file. The marked fields of one file can be written
into every file of its folder, and folders played in the desktop's player.

The package also holds tunesmith-cli, which shows and writes tags and renames
files exactly as the window does.")

include(CPack)
