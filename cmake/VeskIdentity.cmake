# The program's identity, set once here and read by everything that names the program: its own record
# (src/startup/identity.h through the generated header below), the Windows version resource, the installer, the
# Debian package, the desktop entry and the AppStream metainfo. The version is the project's.
set(VESK_PRODUCT_NAME "Kolvarine Vesk" CACHE STRING "Product name shown to users")
set(VESK_PUBLISHER "Kolvarine Studio SPA" CACHE STRING "Publisher shown in version information and packages")
set(VESK_APP_ID "cl.kolvarine.vesk" CACHE STRING "Reverse-domain application identifier")
set(VESK_PACKAGE_NAME "kolvarine-desktop" CACHE STRING "Executable and package name")
set(VESK_DESCRIPTION "App de escritorio de Kolvarine Vesk y Kolvarine Ordas" CACHE STRING "One-line description")
set(VESK_HOMEPAGE "https://kolvarine.cl" CACHE STRING "Publisher's web address, shown by the packages")
set(VESK_MAINTAINER "Kolvarine Studio SPA <soporte@kolvarine.cl>" CACHE STRING "Debian package maintainer")
if(NOT VESK_MAINTAINER MATCHES "^[^\"\\<>]+ <[^\"\\<>@ ]+@[^\"\\<> ]+>$")
  message(FATAL_ERROR "VESK_MAINTAINER must be 'Name <address>', got '${VESK_MAINTAINER}'")
endif()

# Each value ends up inside C string literals, resource scripts, XML, desktop entries and installer scripts:
# keeping them to plain printable text without quotes, backslashes or markup characters keeps every one of
# those formats valid without escaping.
foreach(var VESK_PRODUCT_NAME VESK_PUBLISHER VESK_DESCRIPTION VESK_HOMEPAGE)
  if(NOT "${${var}}" MATCHES "^[^\"\\\\<>&$`%;]+$")
    message(FATAL_ERROR "${var} must be plain text without quotes, backslashes, <, >, &, $, `, % or ;, got '${${var}}'")
  endif()
endforeach()
if(NOT VESK_APP_ID MATCHES "^[a-z][a-z0-9]*(\\.[a-z][a-z0-9]*)+$")
  message(FATAL_ERROR "VESK_APP_ID must be a lower-case reverse-domain name, got '${VESK_APP_ID}'")
endif()
if(NOT VESK_PACKAGE_NAME MATCHES "^[a-z0-9][a-z0-9+.-]+$")
  message(FATAL_ERROR "VESK_PACKAGE_NAME must be a Debian package name, got '${VESK_PACKAGE_NAME}'")
endif()

set(VESK_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_identity.h.in ${VESK_GENERATED_DIR}/build_identity.h @ONLY)
# The same values for the package tests, which compare every package against them.
configure_file(${CMAKE_CURRENT_LIST_DIR}/identity.json.in ${VESK_GENERATED_DIR}/identity.json @ONLY)
