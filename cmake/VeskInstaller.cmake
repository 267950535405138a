# The Windows installer (packaging/windows/installer.nsi), made with makensis from the cross-built program:
# target `installer`, output <build>/packages/<package>-<version>-setup.exe.
set(VESK_WEBVIEW2_BOOTSTRAPPER "" CACHE FILEPATH
    "Optional: the WebView2 runtime's bootstrapper, packed into the installer and run when the runtime is missing")
find_program(VESK_MAKENSIS makensis)
if(NOT VESK_MAKENSIS)
  message(STATUS "makensis not found: no installer target")
  return()
endif()

set(installer_file ${PROJECT_BINARY_DIR}/packages/${VESK_PACKAGE_NAME}-${PROJECT_VERSION}-setup.exe)
set(installer_script ${PROJECT_SOURCE_DIR}/packaging/windows/installer.nsi)
set(installer_defines
    "-DPRODUCT_NAME=${VESK_PRODUCT_NAME}" "-DPUBLISHER=${VESK_PUBLISHER}" "-DAPP_ID=${VESK_APP_ID}"
    "-DPACKAGE_NAME=${VESK_PACKAGE_NAME}" "-DVERSION=${PROJECT_VERSION}" "-DVERSION4=${PROJECT_VERSION}.0"
    "-DHOMEPAGE=${VESK_HOMEPAGE}" "-DEXE=$<TARGET_FILE:kolvarine-desktop>"
    "-DICON=${PROJECT_SOURCE_DIR}/icons/vesk/icon.ico" "-DOUTFILE=${installer_file}")
set(installer_inputs ${installer_script} kolvarine-desktop ${PROJECT_SOURCE_DIR}/icons/vesk/icon.ico)
if(VESK_WEBVIEW2_LOADER_DLL)
  list(APPEND installer_defines "-DLOADER_DLL=${VESK_WEBVIEW2_LOADER_DLL}")
  list(APPEND installer_inputs ${VESK_WEBVIEW2_LOADER_DLL})
endif()
if(VESK_WEBVIEW2_BOOTSTRAPPER)
  if(NOT EXISTS ${VESK_WEBVIEW2_BOOTSTRAPPER})
    message(FATAL_ERROR "VESK_WEBVIEW2_BOOTSTRAPPER: no file at ${VESK_WEBVIEW2_BOOTSTRAPPER}")
  endif()
  list(APPEND installer_defines "-DBOOTSTRAPPER=${VESK_WEBVIEW2_BOOTSTRAPPER}")
  list(APPEND installer_inputs ${VESK_WEBVIEW2_BOOTSTRAPPER})
endif()

# The program goes in stripped (the installer is what users download); an MSVC build keeps its symbols apart
# already and is copied as it is.
set(stripped_exe ${PROJECT_BINARY_DIR}/packaging/${VESK_PACKAGE_NAME}.exe)
list(TRANSFORM installer_defines REPLACE "^-DEXE=.*" "-DEXE=${stripped_exe}")
if(CMAKE_STRIP)
  set(strip_command ${CMAKE_STRIP} -o ${stripped_exe} $<TARGET_FILE:kolvarine-desktop>)
else()
  set(strip_command ${CMAKE_COMMAND} -E copy $<TARGET_FILE:kolvarine-desktop> ${stripped_exe})
endif()
add_custom_command(
  OUTPUT ${installer_file}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging ${PROJECT_BINARY_DIR}/packages
  COMMAND ${strip_command}
  COMMAND ${VESK_MAKENSIS} -V2 -WX -INPUTCHARSET UTF8 ${installer_defines} ${installer_script}
  DEPENDS ${installer_inputs}
  COMMENT "Windows installer ${installer_file}"
  VERBATIM)
add_custom_target(installer DEPENDS ${installer_file})
