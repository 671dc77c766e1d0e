# The benchmark program: module Main over the engine and the driver, started by the runtime.
add_library(morvent_main_objects OBJECT ${CMAKE_CURRENT_SOURCE_DIR}/Main.cpp)
morvent_defaults(morvent_main_objects)
target_include_directories(morvent_main_objects PUBLIC ${PROJECT_SOURCE_DIR}
  ${PROJECT_SOURCE_DIR}/include ${PROJECT_BINARY_DIR}/include)

# morvent-main-object: the module Main as one relocatable object.
set(MORVENT_MAIN_OBJECT ${CMAKE_CURRENT_BINARY_DIR}/morvent-main-object.o)
add_custom_command(OUTPUT ${MORVENT_MAIN_OBJECT}
  COMMAND ${CMAKE_LINKER} -r -o ${MORVENT_MAIN_OBJECT} $<TARGET_OBJECTS:morvent_main_objects>
  DEPENDS $<TARGET_OBJECTS:morvent_main_objects>
  COMMAND_EXPAND_LISTS
  COMMENT "Linking the relocatable object of module Main")
add_custom_target(morvent-main-object ALL DEPENDS ${MORVENT_MAIN_OBJECT})

# The program's start-up: the runtime's settings, then the driver over a list of benchmarks.
add_library(morvent_program STATIC ${CMAKE_CURRENT_SOURCE_DIR}/Start.cpp)
morvent_defaults(morvent_program)
target_include_directories(morvent_program PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(morvent_program PUBLIC morvent_runtime morvent_driver morvent_engine)

add_executable(morvent-bench ${CMAKE_CURRENT_SOURCE_DIR}/Program.cpp
                             $<TARGET_OBJECTS:morvent_main_objects>)
morvent_defaults(morvent-bench)
target_link_libraries(morvent-bench PRIVATE morvent_program)

install(TARGETS morvent-bench RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${MORVENT_MAIN_OBJECT} DESTINATION ${CMAKE_INSTALL_LIBDIR})
