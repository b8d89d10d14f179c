# The Debian package, made by CPack from the kv840_deb component alone:
#   cpack --config build/CPackConfig.cmake      (scripts/package does it all)
# dpkg-shlibdeps works out the Depends on the Qt 6, SQLite and C++ runtime
# packages from the binaries themselves.

find_program(KV840_DPKG dpkg)
if(NOT KV840_DPKG)
    if(KV840_PACKAGE_TEST)
        message(FATAL_ERROR "KV840_PACKAGE_TEST needs dpkg")
    endif()
    return()
endif()
execute_process(COMMAND ${KV840_DPKG} --print-architecture
                OUTPUT_VARIABLE kv840_deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${KV840_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${KV840_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Only the package's component, as one package; the portable layout stays out.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};kv840_deb;/")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)

set(CPACK_DEBIAN_FILE_NAME "${KV840_LAUNCHER}_${PROJECT_VERSION}_${kv840_deb_arch}.deb")
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${kv840_deb_arch})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KV840_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KV840_MAKER_URL}")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "control panel for the KV-840 four-channel temperature relay
Polls a KV-840 digital temperature relay over Modbus RTU, on an RS-485
serial line or through a TCP or UDP converter, and shows its four channels
live with a ten-minute trend per channel and a list of events. It edits the
device parameters, switches the loads by hand and logs live values to a
database file. Texts in Russian and English.
.
The package also holds kv840d, a service without windows for a plant of
many relays (several on each line or converter), which logs every device to
a file of its own and publishes them over MQTT; kv840-sim, a simulated device
for trying the panel without hardware; and the device I/O library lum_io with
its C header and pkg-config file for programs of one's own.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# postinst makes kv840d's system user with adduser.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
# kv840d's user and unit; the configuration is the administrator's to edit.
set(kv840_maintainer_dir ${CMAKE_CURRENT_SOURCE_DIR}/service/debian)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${kv840_maintainer_dir}/postinst ${kv840_maintainer_dir}/prerm
    ${kv840_maintainer_dir}/postrm ${kv840_maintainer_dir}/conffiles)
# Qt's own dialogs and buttons in Russian come from here.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The files carry the release date of the changelog, not the build's: CPack's
# archives follow SOURCE_DATE_EPOCH, set here for the cpack run.
set(kv840_cpack_project_config ${CMAKE_CURRENT_BINARY_DIR}/cpack_project_config.cmake)
file(WRITE ${kv840_cpack_project_config}
     "set(ENV{SOURCE_DATE_EPOCH} ${KV840_SOURCE_DATE_EPOCH})\n"
     "set(KV840_SOURCE_DATE_EPOCH ${KV840_SOURCE_DATE_EPOCH})\n")
set(CPACK_PROJECT_CONFIG_FILE ${kv840_cpack_project_config})
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/debian_repack.cmake)
include(CPack)

if(KV840_PACKAGE_TEST)
    find_program(KV840_LINTIAN lintian REQUIRED)
    find_program(KV840_DESKTOP_VALIDATE desktop-file-validate REQUIRED)
    find_program(KV840_APPSTREAMCLI appstreamcli REQUIRED)
    find_program(KV840_DPKG_SHLIBDEPS dpkg-shlibdeps REQUIRED)
    add_test(NAME packaging.deb
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/check_package.sh
                     ${CMAKE_CPACK_COMMAND} ${CMAKE_BINARY_DIR}/CPackConfig.cmake
                     ${CMAKE_CURRENT_BINARY_DIR}/package-test ${PROJECT_VERSION}
                     ${KV840_APP_ID} ${kv840_commands})
    set_tests_properties(packaging.deb PROPERTIES
        ENVIRONMENT KV840_SOURCE_DATE_EPOCH=${KV840_SOURCE_DATE_EPOCH}
        LABELS packaging
        TIMEOUT 600
        RESOURCE_LOCK kv840_package)
endif()
