# Installs the library into fresh prefixes, then builds and runs host
# programs against each one, through the CMake package (find_package(zoquel)
# and find_package(Zoquel)) and through pkg-config: a small host that reads
# back an option and the README's MIP quick start, which must reach its
# optimum.
#
#   -DBUILD=<build tree> -DSOURCE=<source tree> -DWORK=<scratch folder>
#   -DHOST=<tests/install/host> -DGENERATOR=<generator> -DCC=<C compiler>
#   -DCXX=<C++ compiler>
#
# Two layouts: the build tree's own (library folder lib), and a multiarch one
# (lib/x86_64-linux-gnu). The second comes from a library-only configuration
# of the same sources (no tests, no benchmarks, no examples) whose install
# rules take the library already built in BUILD, so no second compilation is
# needed.
file(REMOVE_RECURSE "${WORK}")
set(quickstart "${SOURCE}/examples/mip_quickstart.c")
# The quick start exits with 0 only at its optimum; its output names it.
set(quickstart_out "^status 0, objective 35, bound 35, [^\n]*\nx = 1 1 1 0 0 1 0\n$")

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

# The program must exit with 0 and print what the regular expression
# `expected` matches.
function(check_output what program expected)
  execute_process(COMMAND "${program}" RESULT_VARIABLE rc OUTPUT_VARIABLE out)
  if(rc OR NOT out MATCHES "${expected}")
    message(FATAL_ERROR "${what} failed: ${rc}\n'${out}'\nexpected\n'${expected}'")
  endif()
endfunction()

# Builds and runs both programs against the prefix, by the CMake package
# (spelled `package`) and by pkg-config.
function(check_prefix prefix libdir package)
  set(ENV{LD_LIBRARY_PATH} "${prefix}/${libdir}")
  string(REPLACE "/" "_" layout "${libdir}")
  set(host_build "${WORK}/host-${package}-${layout}")
  run("configuring the host with find_package(${package}) in ${prefix}"
      ${CMAKE_COMMAND} -S "${HOST}" -B "${host_build}" -G "${GENERATOR}" "-DCMAKE_C_COMPILER=${CC}"
      "-DCMAKE_PREFIX_PATH=${prefix}" "-DZQ_PACKAGE=${package}" "-DMIP_QUICKSTART=${quickstart}")
  run("building the host with find_package(${package})" ${CMAKE_COMMAND} --build "${host_build}")
  check_output("the host built with find_package(${package}) in ${prefix}" "${host_build}/host" "^maxit 77\n$")
  check_output("the MIP quick start built with find_package(${package}) in ${prefix}"
               "${host_build}/mip_quickstart" "${quickstart_out}")

  set(ENV{PKG_CONFIG_PATH} "${prefix}/${libdir}/pkgconfig")
  run("pkg-config in ${prefix}" pkg-config --cflags --libs zoquel)
  string(STRIP "${out}" flags)
  # The flags name the prefix's own folders, whatever the layout.
  string(REGEX MATCH "-I([^ ]+)" ignored "${flags}")
  set(include_dir "${CMAKE_MATCH_1}")
  string(REGEX MATCH "-L([^ ]+)" ignored "${flags}")
  set(lib_dir "${CMAKE_MATCH_1}")
  file(REAL_PATH "${include_dir}" include_dir)
  file(REAL_PATH "${lib_dir}" lib_dir)
  if(NOT include_dir STREQUAL "${prefix}/include" OR NOT lib_dir STREQUAL "${prefix}/${libdir}")
    message(FATAL_ERROR "pkg-config gives '${flags}' for the prefix ${prefix} (library folder ${libdir})")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  run("building the host with pkg-config flags" ${CC} "${HOST}/main.c" ${flags} -o "${host_build}/host_pc")
  check_output("the host built with pkg-config in ${prefix}" "${host_build}/host_pc" "^maxit 77\n$")
  run("building the MIP quick start with pkg-config flags"
      ${CC} "${quickstart}" ${flags} -lm -o "${host_build}/mip_quickstart_pc")
  check_output("the MIP quick start built with pkg-config in ${prefix}" "${host_build}/mip_quickstart_pc"
               "${quickstart_out}")
endfunction()

# ---- the build tree's layout ----------------------------------------------------
run("installing" ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${WORK}/prefix")
check_prefix("${WORK}/prefix" lib zoquel)
check_prefix("${WORK}/prefix" lib Zoquel)

# ---- a multiarch layout ---------------------------------------------------------
set(multiarch lib/x86_64-linux-gnu)
run("configuring a library-only tree with the library folder ${multiarch}"
    ${CMAKE_COMMAND} -S "${SOURCE}" -B "${WORK}/multiarch" -G "${GENERATOR}" "-DCMAKE_C_COMPILER=${CC}"
    "-DCMAKE_CXX_COMPILER=${CXX}" -DCMAKE_BUILD_TYPE=Release "-DCMAKE_INSTALL_LIBDIR=${multiarch}"
    -DZOQUEL_BUILD_TESTS=OFF -DZOQUEL_BUILD_BENCH=OFF -DZOQUEL_BUILD_EXAMPLES=OFF)
file(GLOB built_library "${BUILD}/libzoquel.so*")
file(COPY ${built_library} DESTINATION "${WORK}/multiarch")
run("installing the multiarch layout" ${CMAKE_COMMAND} --install "${WORK}/multiarch" --prefix "${WORK}/usr")
foreach(f include/zoquel.h ${multiarch}/pkgconfig/zoquel.pc ${multiarch}/cmake/zoquel/zoquel-config.cmake
          ${multiarch}/cmake/zoquel/zoquel-config-version.cmake)
  if(NOT EXISTS "${WORK}/usr/${f}")
    message(FATAL_ERROR "the multiarch install has no ${f}")
  endif()
endforeach()
check_prefix("${WORK}/usr" ${multiarch} Zoquel)
