# Install rules and the Debian package. Included from the top-level
# CMakeLists.txt after the programs are defined.
#
#   cmake --install build --prefix DIR   the programs, desktop entry, icons,
#                                        AppStream metainfo and man pages
#   cpack --config build/CPackConfig.cmake   qs20418_<version>_<arch>.deb
include(GNUInstallDirs)

# QS_APP_ID and QS_HOMEPAGE come from the top-level CMakeLists.txt, which
# also hands them to the program (src/common/AppInfo.h.in).
# The date of this release, shown by the metainfo and the man pages; change
# it with the version in project().
set(QS_RELEASE_DATE "2026-12-14")

set(_qs_packaging_dir ${CMAKE_CURRENT_LIST_DIR})
set(_qs_generated_dir ${PROJECT_BINARY_DIR}/packaging)

configure_file(${_qs_packaging_dir}/qs20418.desktop.in ${_qs_generated_dir}/${QS_APP_ID}.desktop @ONLY)
configure_file(${_qs_packaging_dir}/qs20418.metainfo.xml.in ${_qs_generated_dir}/${QS_APP_ID}.metainfo.xml @ONLY)

# Man pages go compressed, as Debian has them; -n keeps the file free of a
# time stamp so that two builds give the same package.
find_program(QS_GZIP gzip REQUIRED)
set(_qs_man_pages)
foreach(_qs_page qs20418 qs20418-image)
    configure_file(${_qs_packaging_dir}/man/${_qs_page}.1.in ${_qs_generated_dir}/${_qs_page}.1 @ONLY)
    add_custom_command(
        OUTPUT ${_qs_generated_dir}/${_qs_page}.1.gz
        COMMAND ${QS_GZIP} -9 -n -k -f ${_qs_generated_dir}/${_qs_page}.1
        DEPENDS ${_qs_generated_dir}/${_qs_page}.1
        VERBATIM)
    list(APPEND _qs_man_pages ${_qs_generated_dir}/${_qs_page}.1.gz)
endforeach()
add_custom_target(qs_man_pages ALL DEPENDS ${_qs_man_pages})

install(TARGETS qs20418 qs20418-image RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS qs20418-netcheck LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/qs20418)
install(FILES ${_qs_generated_dir}/${QS_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_qs_generated_dir}/${QS_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${_qs_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${_qs_packaging_dir}/icons/qs20418.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${QS_APP_ID}.svg)
foreach(_qs_size 16 22 24 32 48 64 128 256)
    install(FILES ${_qs_packaging_dir}/icons/qs20418-${_qs_size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_qs_size}x${_qs_size}/apps RENAME ${QS_APP_ID}.png)
endforeach()

# The Debian package: name, version and summary come from project(); the
# library dependencies are found by dpkg-shlibdeps (package dpkg-dev, which
# also needs the file command).
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_PACKAGE_VENDOR "Tavrix Strandel")
set(CPACK_PACKAGE_CONTACT "Tavrix Strandel <support@tavrix-strandel.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcrypto is opened when something is first hashed (src/common/Sha256.cpp),
# not linked, so dpkg-shlibdeps does not see it: the package that holds the
# library the build found is named here, from the first release of its ABI
# (the functions Sha256.cpp resolves are there since 3.0.0).
find_program(QS_DPKG_QUERY dpkg-query)
if(QS_DPKG_QUERY)
    get_filename_component(_qs_crypto_file "${OPENSSL_CRYPTO_LIBRARY}" REALPATH)
    execute_process(COMMAND ${QS_DPKG_QUERY} -S "${_qs_crypto_file}" RESULT_VARIABLE _qs_crypto_result
        OUTPUT_VARIABLE _qs_crypto_owner ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(_qs_crypto_result EQUAL 0)
        # "libssl3:amd64: /usr/lib/x86_64-linux-gnu/libcrypto.so.3"
        string(REGEX REPLACE "[:,].*" "" _qs_crypto_package "${_qs_crypto_owner}")
        string(REGEX MATCH "^[0-9]+" _qs_crypto_major "${OPENSSL_VERSION}")
        set(CPACK_DEBIAN_PACKAGE_DEPENDS "${_qs_crypto_package} (>= ${_qs_crypto_major}.0.0)")
    endif()
endif()
if(NOT CPACK_DEBIAN_PACKAGE_DEPENDS)
    message(STATUS "No Debian package holds ${OPENSSL_CRYPTO_LIBRARY}: a .deb made here will not declare libcrypto")
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION "electronics")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QS_HOMEPAGE})
# The summary line comes from project(); this is the text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "The desktop program qs20418 keeps one gateway installation as a project
(network settings, DeviceNet slave list, offset map), composes the
gateway's configuration image and hands it to the updater; qs20418-image
composes and inspects images from the command line.")
include(CPack)
