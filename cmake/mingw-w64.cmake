# Cross-compiles the Windows program with mingw-w64 (posix threads, fully static) on Debian.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${MINGW_TRIPLE}-windres)
# Libraries built for mingw by scripts/build-mingw-deps land in this prefix.
set(VESK_MINGW_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../build/mingw-deps" CACHE PATH "Prefix of the mingw builds of third-party libraries")
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE} ${VESK_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# -O2 rather than -O3 for release builds: at -O3, GCC 12 reports false -Wrestrict overlaps inside libstdc++'s
# std::string code (GCC bug 105329), which -Werror turns into failed builds of correct code.
# (A cache entry, since the platform module appends its own -O3 to the _INIT flags.)
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags of release builds")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags of release builds")
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh")
# pkg-config must see only the mingw builds, never the host's .pc files.
set(ENV{PKG_CONFIG_LIBDIR} "${VESK_MINGW_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
