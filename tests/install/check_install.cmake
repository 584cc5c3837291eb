# Installs the library into a fresh prefix, then builds and runs a host
# program against it twice: through the CMake package and through pkg-config.
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${WORK}/prefix"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(rc)
  message(FATAL_ERROR "install failed: ${rc}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -S "${HOST}" -B "${WORK}/host" -G Ninja
                        "-DCMAKE_PREFIX_PATH=${WORK}/prefix" RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "configuring the host against the CMake package failed: ${rc}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build "${WORK}/host" RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "building the host failed: ${rc}")
endif()
set(ENV{LD_LIBRARY_PATH} "${WORK}/prefix/lib")
execute_process(COMMAND "${WORK}/host/host" RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(rc OR NOT out STREQUAL "maxit 77\n")
  message(FATAL_ERROR "the host built with the CMake package failed: ${rc} '${out}'")
endif()

set(ENV{PKG_CONFIG_PATH} "${WORK}/prefix/lib/pkgconfig")
execute_process(COMMAND pkg-config --cflags --libs zoquel OUTPUT_VARIABLE flags RESULT_VARIABLE rc
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(rc)
  message(FATAL_ERROR "pkg-config does not know zoquel: ${rc}")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
execute_process(COMMAND cc "${HOST}/main.c" ${flags} -o "${WORK}/host_pc" RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "building the host with pkg-config flags failed: ${rc}")
endif()
execute_process(COMMAND "${WORK}/host_pc" RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(rc OR NOT out STREQUAL "maxit 77\n")
  message(FATAL_ERROR "the host built with pkg-config failed: ${rc} '${out}'")
endif()
