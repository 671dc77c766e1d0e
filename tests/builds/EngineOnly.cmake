# Configures the project with only the engine, hiding every package beyond threads.
#   -DSOURCE=dir -DBINARY=dir -DCXX=compiler
file(REMOVE_RECURSE ${BINARY})
set(hidden Eigen3 Boost nlohmann_json GTest benchmark Python3 PkgConfig)
set(args "")
foreach(package IN LISTS hidden)
  list(APPEND args -DCMAKE_DISABLE_FIND_PACKAGE_${package}=ON -D${package}_DIR=/nonexistent)
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G Ninja
    -DCMAKE_CXX_COMPILER=${CXX} -DMORVENT_BUILD_BENCH=OFF -DMORVENT_BUILD_TESTS=OFF
    -DMORVENT_BUILD_PERF=OFF -DMORVENT_MUSTACHE_INCLUDE_DIR=/nonexistent ${args}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the engine-only configure failed:\n${out}")
endif()
# The engine's libraries are there to build, and nothing of the program.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY} --target help OUTPUT_VARIABLE targets)
foreach(target libmorvent libmorvent-b libmorvent-g libmorvent-c libmorvent-f morvent-lib-object)
  if(NOT targets MATCHES "(^|\n)${target}:")
    message(FATAL_ERROR "no target ${target} in the engine-only build:\n${targets}")
  endif()
endforeach()
if(targets MATCHES "morvent-bench|morvent_driver")
  message(FATAL_ERROR "the engine-only build holds the program:\n${targets}")
endif()
file(REMOVE_RECURSE ${BINARY})
