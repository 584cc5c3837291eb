# Finds the sequential double-precision MUMPS and provides MUMPS::dmumps.
find_path(MUMPS_INCLUDE_DIR dmumps_c.h)
find_path(MUMPS_SEQ_INCLUDE_DIR mpi.h PATH_SUFFIXES mumps_seq NO_DEFAULT_PATH
  PATHS /usr/include /usr/local/include)
find_library(MUMPS_DMUMPS_LIBRARY dmumps_seq)
find_library(MUMPS_COMMON_LIBRARY mumps_common_seq)
find_library(MUMPS_MPISEQ_LIBRARY NAMES mpiseq_seq mpiseq)
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(MUMPS REQUIRED_VARS
  MUMPS_DMUMPS_LIBRARY MUMPS_COMMON_LIBRARY MUMPS_INCLUDE_DIR MUMPS_SEQ_INCLUDE_DIR)
if(MUMPS_FOUND AND NOT TARGET MUMPS::dmumps)
  add_library(MUMPS::dmumps UNKNOWN IMPORTED)
  set(_mumps_libs ${MUMPS_COMMON_LIBRARY})
  if(MUMPS_MPISEQ_LIBRARY)
    list(APPEND _mumps_libs ${MUMPS_MPISEQ_LIBRARY})
  endif()
  set_target_properties(MUMPS::dmumps PROPERTIES
    IMPORTED_LOCATION ${MUMPS_DMUMPS_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES "${MUMPS_SEQ_INCLUDE_DIR};${MUMPS_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES "${_mumps_libs}")
endif()
