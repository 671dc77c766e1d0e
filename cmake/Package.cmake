# Installing the engine's deliverables: the seven shared libraries, the relocatable object, the
# public headers, a CMake package (find_package(morvent) gives morvent::morvent,
# morvent::morvent-b, ...) and a pkg-config file per library. The program and module Main
# install from bench/.
include(CMakePackageConfigHelpers)

set(MORVENT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/morvent)

install(TARGETS ${MORVENT_LIBRARIES} EXPORT morventTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${MORVENT_LIB_OBJECT} DESTINATION ${CMAKE_INSTALL_LIBDIR})

install(FILES
  include/morvent/Board.hpp
  include/morvent/Cell.hpp
  include/morvent/Export.hpp
  include/morvent/GenericDriver.hpp
  include/morvent/Lib.hpp
  include/morvent/LibB.hpp
  include/morvent/LibCDE.hpp
  include/morvent/LibF.hpp
  include/morvent/LibG.hpp
  include/morvent/Threads.hpp
  ${PROJECT_BINARY_DIR}/include/morvent/Version.hpp
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/morvent)

install(EXPORT morventTargets NAMESPACE morvent:: DESTINATION ${MORVENT_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/morventConfig.cmake.in
  ${PROJECT_BINARY_DIR}/morventConfig.cmake INSTALL_DESTINATION ${MORVENT_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/morventConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/morventConfig.cmake
              ${PROJECT_BINARY_DIR}/morventConfigVersion.cmake
  DESTINATION ${MORVENT_CMAKE_DIR})

# pkg-config: libdir and includedir relative to the prefix the files land in, so an installed
# tree may be moved.
file(RELATIVE_PATH MORVENT_PC_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" MORVENT_PC_PREFIX "${MORVENT_PC_PREFIX}")
foreach(library IN LISTS MORVENT_LIBRARIES)
  get_target_property(MORVENT_PC_NAME ${library} OUTPUT_NAME)
  if(MORVENT_PC_NAME STREQUAL "morvent")
    set(MORVENT_PC_HEADER "morvent/Lib.hpp")
  elseif(MORVENT_PC_NAME MATCHES "^morvent-([cde])$")
    set(MORVENT_PC_HEADER "morvent/LibCDE.hpp")
  else()
    string(REGEX REPLACE "^morvent-" "" form ${MORVENT_PC_NAME})
    string(TOUPPER ${form} form)
    set(MORVENT_PC_HEADER "morvent/Lib${form}.hpp")
  endif()
  configure_file(${CMAKE_CURRENT_LIST_DIR}/morvent.pc.in
    ${PROJECT_BINARY_DIR}/pkgconfig/${MORVENT_PC_NAME}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${MORVENT_PC_NAME}.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
