# Cross build for 64-bit Windows with mingw-w64: the same sources and options as the 32-bit
# product, for running the Windows tests where the kernel cannot start 32-bit programs.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TOOLCHAIN_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
