# The Debian package: `cpack -G DEB` in the build tree. Library dependencies come from dpkg-shlibdeps; the MediaInfo
# library is opened at run time, so no linker record names it and it is listed by hand.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quadrel)
set(CPACK_PACKAGE_VENDOR "The authors of Quadrel")
set(CPACK_PACKAGE_CONTACT "The authors of Quadrel <maintainers@users.noreply.c-seed-0eafcb85.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sort videos into folders by picture size")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS libmediainfo0v5)
# Qt's own Chinese catalogue, for the standard buttons (Yes, No, OK) beside the dialog's Chinese texts.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
# The long description; CPack puts the summary above it and indents it as the control file wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Quadrel reads the width and height of each video with the MediaInfo
library and moves the file into a sub-folder named after them, such as
1920_1080, of the folder being tidied. Every move is written to the
folder's move log, and a restore run puts every file back from it.

The package holds the dialog (quadrel) and the command line (quadrel-cli).")
include(CPack)
