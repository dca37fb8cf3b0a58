# Cross-building for 64-bit Windows with Debian's mingw-w64 (posix threads, for std::thread).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(SPA_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${SPA_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SPA_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${SPA_MINGW}-windres)
set(CMAKE_AR ${SPA_MINGW}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${SPA_MINGW}-ranlib CACHE FILEPATH "")

# Libraries and headers come from mingw's own tree and the cross-built libraries' prefix, never
# from the build machine's /usr.
set(CMAKE_FIND_ROOT_PATH /usr/${SPA_MINGW} ${SPA_WIN_DEPS}/${SPA_MINGW} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SPA_WIN_DEPS)

# One .exe that needs only Windows' own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
