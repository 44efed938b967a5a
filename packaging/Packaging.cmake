# Installation and the Debian package.
#
# `cmake --install` lays out, below the prefix:
#   bin/tunesmith, bin/tunesmith-cli
#   share/tunesmith/help.htm                       (app/CMakeLists.txt; found by helpPagePath)
#   share/applications/tunesmith.desktop
#   share/icons/hicolor/scalable/apps/tunesmith.svg and hicolor/NxN/apps/tunesmith.png
#   share/metainfo/invalid.tunesmith.Tunesmith.metainfo.xml
#   share/man/man1/tunesmith.1.gz, tunesmith-cli.1.gz
#   share/bash-completion/completions/tunesmith-cli
#   share/doc/tunesmith/copyright, share/doc/tunesmith/changelog.gz
# `cpack -G DEB` in a build folder makes tunesmith_<version>_<arch>.deb for the prefix /usr, its
# dependencies read from the programs' libraries (dpkg-shlibdeps) plus the Qt platform plugins and
# the desktop's helpers that the program runs.
include(GNUInstallDirs)
set(_tsm_packaging ${CMAKE_CURRENT_LIST_DIR})

install(TARGETS tunesmith-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${_tsm_packaging}/bash-completion/tunesmith-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
# The package's copyright and changelog; a native package's changelog is changelog.gz.
install(FILES ${_tsm_packaging}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tunesmith)

# The manual pages, the changelog, each gzipped as Debian wants them: at the best compression and
# with no name or time in the header (-n), so that the same text gives the same bytes. The pages
# get the project's version in their footer.
find_program(TSM_GZIP gzip REQUIRED)
set(_tsm_docs ${PROJECT_BINARY_DIR}/packaging)
set(_tsm_man_pages tunesmith-cli)
if(TSM_BUILD_GUI)
    list(APPEND _tsm_man_pages tunesmith)
endif()
set(_tsm_gzipped)
foreach(page IN LISTS _tsm_man_pages)
    configure_file(${_tsm_packaging}/man/${page}.1.in ${_tsm_docs}/man/${page}.1 @ONLY)
    list(APPEND _tsm_gzipped ${_tsm_docs}/man/${page}.1)
endforeach()
configure_file(${_tsm_packaging}/changelog ${_tsm_docs}/changelog COPYONLY)
list(APPEND _tsm_gzipped ${_tsm_docs}/changelog)
set(_tsm_gzip_outputs)
foreach(file IN LISTS _tsm_gzipped)
    add_custom_command(OUTPUT ${file}.gz
        COMMAND ${TSM_GZIP} -n9 --force --keep ${file}
        DEPENDS ${file}
        COMMENT "Compressing ${file}"
        VERBATIM)
    list(APPEND _tsm_gzip_outputs ${file}.gz)
endforeach()
add_custom_target(tsm_docs ALL DEPENDS ${_tsm_gzip_outputs})
foreach(page IN LISTS _tsm_man_pages)
    install(FILES ${_tsm_docs}/man/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(FILES ${_tsm_docs}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tunesmith)

if(TSM_BUILD_GUI)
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
