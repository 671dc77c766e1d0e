# Configures, builds and runs the consumer project against an installed copy of the engine.
#   -DSOURCE=dir -DBINARY=dir -DPREFIX=installed-prefix -DPKG_CONFIG=ON|OFF
#   -DCXX=compiler -DCXX_FLAGS=flags -DLINKER_FLAGS=flags
file(REMOVE_RECURSE ${BINARY})
if(PKG_CONFIG)
  file(GLOB pc_dirs ${PREFIX}/lib*/pkgconfig ${PREFIX}/lib/*/pkgconfig)
  string(JOIN ":" pc_path ${pc_dirs})
  set(ENV{PKG_CONFIG_PATH} "${pc_path}")
  set(ENV{PKG_CONFIG_LIBDIR} "${pc_path}")
  set(how -DMORVENT_WITH_PKG_CONFIG=ON)
else()
  set(how -DCMAKE_PREFIX_PATH=${PREFIX})
endif()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}")
  endif()
endfunction()

# The project must find nothing of the source or build tree: only the installed copy.
run(${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G Ninja -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
  "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF ${how})
run(${CMAKE_COMMAND} --build ${BINARY} -j 4)
foreach(name morvent morvent-b morvent-c morvent-d morvent-e morvent-f morvent-g)
  run(${BINARY}/use_${name})
  execute_process(COMMAND readelf -d ${BINARY}/use_${name} OUTPUT_VARIABLE dynamic)
  if(NOT dynamic MATCHES "NEEDED[^\n]*\\[lib${name}\\.so\\.0\\]")
    message(FATAL_ERROR "use_${name} does not need lib${name}.so.0:\n${dynamic}")
  endif()
endforeach()
