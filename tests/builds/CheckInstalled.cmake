# Checks the installed tree: every deliverable, and none of the engine's internal headers.
#   -DPREFIX=dir -DWITH_PROGRAM=ON|OFF (whether morvent-bench and module Main were built)
include(GNUInstallDirs)
set(missing "")
foreach(name morvent morvent-b morvent-c morvent-d morvent-e morvent-f morvent-g)
  file(GLOB found ${PREFIX}/${CMAKE_INSTALL_LIBDIR}/lib${name}.so.0.*
       ${PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/${name}.pc)
  list(LENGTH found count)
  if(NOT count EQUAL 2)
    string(APPEND missing "  lib${name}.so.0.* or ${name}.pc\n")
  endif()
endforeach()
set(program "")
if(WITH_PROGRAM)
  set(program ${CMAKE_INSTALL_LIBDIR}/morvent-main-object.o ${CMAKE_INSTALL_BINDIR}/morvent-bench)
endif()
foreach(file ${program} ${CMAKE_INSTALL_LIBDIR}/morvent-lib-object.o
             ${CMAKE_INSTALL_LIBDIR}/cmake/morvent/morventConfig.cmake
             ${CMAKE_INSTALL_LIBDIR}/cmake/morvent/morventConfigVersion.cmake
             ${CMAKE_INSTALL_INCLUDEDIR}/morvent/Lib.hpp ${CMAKE_INSTALL_INCLUDEDIR}/morvent/LibB.hpp
             ${CMAKE_INSTALL_INCLUDEDIR}/morvent/LibG.hpp ${CMAKE_INSTALL_INCLUDEDIR}/morvent/LibCDE.hpp
             ${CMAKE_INSTALL_INCLUDEDIR}/morvent/LibF.hpp ${CMAKE_INSTALL_INCLUDEDIR}/morvent/Threads.hpp
             ${CMAKE_INSTALL_INCLUDEDIR}/morvent/Version.hpp)
  if(NOT EXISTS ${PREFIX}/${file})
    string(APPEND missing "  ${file}\n")
  endif()
endforeach()
if(NOT missing STREQUAL "")
  message(FATAL_ERROR "not installed:\n${missing}")
endif()

# The installed headers include only each other and the standard library.
file(GLOB headers ${PREFIX}/${CMAKE_INSTALL_INCLUDEDIR}/morvent/*)
foreach(header IN LISTS headers)
  file(STRINGS ${header} includes REGEX "^#include")
  foreach(line IN LISTS includes)
    if(line MATCHES "\"" OR line MATCHES "engine/")
      message(FATAL_ERROR "${header} includes an internal header: ${line}")
    endif()
  endforeach()
endforeach()
