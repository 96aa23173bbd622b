# Cross-compiling Coriva for 64-bit Windows on Debian with mingw-w64's GCC,
# posix thread variant (package g++-mingw-w64-x86-64-posix).
#
#   Engine only (no Qt; GoogleTest is built from Debian's /usr/src/googletest):
#     cmake -S . -B build-win-engine -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#           -DCORIVA_ENGINE_ONLY=ON
#   The whole program, with the Windows SDK (Qt, qpdf, OpenSSL, SQLite,
#   GoogleTest built for mingw) unpacked in SDK (the folder holding prefix/):
#     cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#           -DCORIVA_WINSDK=SDK
#   scripts/build-windows does either and lays out the program folder.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mingw}-g++-posix)
set(CMAKE_RC_COMPILER  ${_mingw}-windres)
find_program(CMAKE_AR     ${_mingw}-ar)
find_program(CMAKE_RANLIB ${_mingw}-ranlib)
find_program(CMAKE_STRIP  ${_mingw}-strip)
find_program(CMAKE_OBJDUMP ${_mingw}-objdump)

# try_compile projects see the SDK too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CORIVA_WINSDK)

set(CMAKE_FIND_ROOT_PATH /usr/${_mingw})
if(CORIVA_WINSDK)
  get_filename_component(_sdk_prefix "${CORIVA_WINSDK}/prefix" ABSOLUTE)
  list(PREPEND CMAKE_FIND_ROOT_PATH "${_sdk_prefix}")
  list(APPEND CMAKE_PREFIX_PATH "${_sdk_prefix}")
  set(OPENSSL_ROOT_DIR "${_sdk_prefix}")
  set(ENV{PKG_CONFIG_LIBDIR} "${_sdk_prefix}/lib/pkgconfig:/usr/${_mingw}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
  # moc, rcc and uic come from the build machine's Qt (Debian's, the SDK's version).
  if(NOT DEFINED QT_HOST_PATH)
    set(QT_HOST_PATH "/usr" CACHE PATH "Host Qt prefix")
  endif()
  if(NOT DEFINED QT_HOST_PATH_CMAKE_DIR)
    set(QT_HOST_PATH_CMAKE_DIR "/usr/lib/x86_64-linux-gnu/cmake" CACHE PATH "Host Qt CMake folder")
  endif()
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
