# Install rules and packages: on Linux `cmake --install` and a Debian package through CPack; on Windows (the
# cross-build) a per-user installer made with makensis. Both take the version and identity from VeskIdentity.cmake.
if(NOT TARGET kolvarine-desktop)
  return()
endif()

set(VESK_RELEASE_DATE "2026-12-17" CACHE STRING "Release date of this version (YYYY-MM-DD), for the package records")
if(NOT VESK_RELEASE_DATE MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
  message(FATAL_ERROR "VESK_RELEASE_DATE must be YYYY-MM-DD, got '${VESK_RELEASE_DATE}'")
endif()
set(release_year ${CMAKE_MATCH_1})
set(release_month ${CMAKE_MATCH_2})
set(release_day ${CMAKE_MATCH_3})

if(WIN32)
  include(VeskInstaller)
  return()
endif()

include(GNUInstallDirs)
set(package_dir ${PROJECT_SOURCE_DIR}/packaging/linux)
set(package_out ${PROJECT_BINARY_DIR}/packaging)

# The Debian changelog wants the date as RFC 2822, weekday included; computed from the release date (days since
# the epoch by the civil-calendar formula) so that the build does not depend on the clock.
math(EXPR y "${release_year}")
math(EXPR m "${release_month}")
math(EXPR d "${release_day}")
if(m LESS_EQUAL 2)
  math(EXPR y "${y} - 1")
endif()
math(EXPR era "${y} / 400")
math(EXPR yoe "${y} - ${era} * 400")
math(EXPR mp "(${m} + 9) % 12")
math(EXPR doy "(153 * ${mp} + 2) / 5 + ${d} - 1")
math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy}")
math(EXPR days "${era} * 146097 + ${doe} - 719468")
math(EXPR weekday "${days} % 7")
set(weekdays Thu Fri Sat Sun Mon Tue Wed)  # 1970-01-01 was a Thursday
list(GET weekdays ${weekday} weekday_name)
math(EXPR month_index "${m} - 1")
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(GET months ${month_index} month_name)
set(VESK_RELEASE_DATE_RFC2822 "${weekday_name}, ${release_day} ${month_name} ${release_year} 00:00:00 +0000")

configure_file(${package_dir}/app.desktop.in ${package_out}/${VESK_APP_ID}.desktop @ONLY)
configure_file(${package_dir}/app.metainfo.xml.in ${package_out}/${VESK_APP_ID}.metainfo.xml @ONLY)
configure_file(${package_dir}/copyright.in ${package_out}/copyright @ONLY)
configure_file(${package_dir}/changelog.in ${package_out}/changelog @ONLY)
string(TOUPPER ${VESK_PACKAGE_NAME} VESK_PACKAGE_NAME_UPPER)
configure_file(${package_dir}/program.1.in ${package_out}/${VESK_PACKAGE_NAME}.1 @ONLY)
# Compressed at configure time without a name or time stamp, so the package's bytes depend only on its inputs.
foreach(document changelog ${VESK_PACKAGE_NAME}.1)
  execute_process(COMMAND gzip -9 -n -c ${package_out}/${document} OUTPUT_FILE ${package_out}/${document}.gz
                  RESULT_VARIABLE gzip_result)
  if(NOT gzip_result EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${document}")
  endif()
endforeach()

install(TARGETS kolvarine-desktop RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${package_out}/${VESK_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${package_out}/${VESK_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${package_out}/${VESK_PACKAGE_NAME}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${package_out}/copyright ${package_out}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${VESK_PACKAGE_NAME})
# The icon sources, each in the hicolor size it was drawn for.
foreach(icon IN ITEMS "32x32.png:32x32" "128x128.png:128x128" "128x128@2x.png:256x256")
  string(REPLACE ":" ";" icon ${icon})
  list(GET icon 0 source)
  list(GET icon 1 size)
  install(FILES ${PROJECT_SOURCE_DIR}/icons/vesk/${source}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps RENAME ${VESK_APP_ID}.png)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${VESK_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR ${VESK_PUBLISHER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${VESK_DESCRIPTION})
set(CPACK_PACKAGE_DESCRIPTION
    "${VESK_PRODUCT_NAME} en una ventana propia: página de carga, página sin conexión\ncon reintento y descargas mostradas en el gestor de archivos.")
set(CPACK_PACKAGE_CONTACT ${VESK_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VESK_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# TLS for the service's pages comes from a GIO module the engine loads at run time, not from a linked library.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "glib-networking")
include(CPack)
