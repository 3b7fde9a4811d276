# The installed files and the Debian package made from them (scripts/package.sh): these install
# rules are the one list of what the package holds.
include(GNUInstallDirs)

set(QINGHE_APP_ID cn.qinghe.qinghe)
set(QINGHE_HOMEPAGE "https://qinghe.cn/" CACHE STRING "Vendor's web site, named in the package and the AppStream data")
set(QINGHE_MAINTAINER "青禾软件工作室 <support@qinghe.cn>" CACHE STRING "Maintainer of the Debian package")
set(QINGHE_DEB_RELEASE 1)
# The version is yy.mmdd of the release day.
string(REGEX REPLACE "^([0-9][0-9])([0-9][0-9])$" "\\1-\\2" _mmdd "${PROJECT_VERSION_MINOR}")
set(QINGHE_RELEASE_DATE "20${PROJECT_VERSION_MAJOR}-${_mmdd}")

# The changelog's newest entry names the version being packaged.
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/changelog _newest LIMIT_COUNT 1)
if(NOT _newest MATCHES "^qinghe \\(${PROJECT_VERSION}-${QINGHE_DEB_RELEASE}\\) ")
  message(FATAL_ERROR "packaging/changelog: the first entry must be qinghe (${PROJECT_VERSION}-${QINGHE_DEB_RELEASE})")
endif()

find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(GZIP_PROGRAM gzip REQUIRED)

set(_out ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${_out})
configure_file(${CMAKE_SOURCE_DIR}/packaging/${QINGHE_APP_ID}.metainfo.xml.in ${_out}/${QINGHE_APP_ID}.metainfo.xml @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/qinghe.1 ${_out}/qinghe.1 @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog ${_out}/changelog.Debian COPYONLY)

# The icon's PNGs are rendered from its SVG; the manual page and changelog are compressed.
set(QINGHE_ICON_SIZES 16 22 24 32 48 64 128 256)
set(_generated)
foreach(size ${QINGHE_ICON_SIZES})
  set(png ${_out}/icons/${size}x${size}/qinghe.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_out}/icons/${size}x${size}
    COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${CMAKE_SOURCE_DIR}/packaging/qinghe.svg
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/qinghe.svg
    VERBATIM)
  list(APPEND _generated ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
foreach(file qinghe.1 changelog.Debian)
  add_custom_command(OUTPUT ${_out}/${file}.gz
    COMMAND ${GZIP_PROGRAM} -9 -n -f -k ${_out}/${file}
    DEPENDS ${_out}/${file}
    VERBATIM)
  list(APPEND _generated ${_out}/${file}.gz)
endforeach()
add_custom_target(package_files ALL DEPENDS ${_generated})

install(TARGETS qinghe RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The delivered files a new program directory receives (read-only here).
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/program/ DESTINATION ${CMAKE_INSTALL_DATADIR}/qinghe
  PATTERN .keep EXCLUDE)
install(FILES ${QINGHE_PROGRAM_DIR}/image.jpg DESTINATION ${CMAKE_INSTALL_DATADIR}/qinghe)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/${QINGHE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_out}/${QINGHE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/qinghe.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${_out}/qinghe.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${_out}/changelog.Debian.gz ${CMAKE_SOURCE_DIR}/packaging/copyright
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/qinghe)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qinghe)
set(CPACK_PACKAGE_VENDOR "${QINGHE_VENDOR_NAME}")
set(CPACK_PACKAGE_CONTACT "${QINGHE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "counter program of a photo studio")
set(CPACK_PACKAGE_DESCRIPTION "青禾影楼收费管理系统, the counter program of a small photo studio:
photo orders with prices and packages, payment and pickup confirmation,
order and receipt printing, income and expense vouchers, reports, master
data, staff attendance and backups. Its texts are Chinese.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${QINGHE_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QINGHE_HOMEPAGE}")
# Libraries from the binary (dpkg-shlibdeps); beside them what no library names: Chinese fonts, Qt's
# own texts in Chinese, and the libraries opened only when needed: libpq (a server), libcups (a print
# queue), libmdb (an Access file), libqrencode (a QR code).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei | fonts-noto-cjk, qt6-translations-l10n, libpq5, libcups2, libmdb3, libqrencode4")
include(CPack)
