cmake_policy(SET CMP0057 NEW)
# Checks what one build of the engine exports (nm -DC --defined-only): every operation of its
# form present, every operation of the other forms absent, nothing outside the engine's
# namespace; and that it needs no other library of the engine.
#   -DLIB=path -DFORM=main|b|g|cde|f

set(op_neighbors "Lib::neighbors\\(Lib::Cell\\)")
set(op_neighbours "Lib::neighbours\\(Lib::Cell\\)")
set(op_originSquare "Lib::originSquare")
set(op_startBoard "Lib::startBoard")
set(op_life "Lib::life\\(Lib::Board const&\\)")
set(op_morvent "Lib::morvent\\(Lib::Board const&\\)")
set(op_driver "Lib::driver\\(Lib::StepFunction, long\\)")
set(op_driverFrom "Lib::driver\\(Lib::StepFunction, long, Lib::Board\\)")
set(op_driverGeneric ".* Lib::driver<long, long>\\(Lib::detail::Coordinates<long, long>::StepType, long\\)")
set(op_testDriver "Lib::testDriver\\(Lib::StepFunction, long, Lib::Board\\)")
set(op_testLifeFunc "Lib::testLifeFunc\\(Lib::Board, Lib::StepFunction, long, Lib::Board\\)")
set(op_testLifeFuncOnce "Lib::testLifeFunc\\(Lib::Board, Lib::StepFunction, Lib::Board\\)")
set(op_testNeighbors "Lib::testNeighbors\\(Lib::Cell, Lib::Board\\)")
set(all_ops neighbors neighbours originSquare startBoard life morvent driver driverFrom
  driverGeneric testDriver testLifeFunc testLifeFuncOnce testNeighbors)

set(form_main neighbors originSquare startBoard life morvent driver testDriver testLifeFunc
  testNeighbors)
set(form_b ${form_main})
set(form_g neighbors originSquare life morvent driverFrom testLifeFunc testNeighbors)
set(form_cde neighbours originSquare life morvent driverGeneric testLifeFuncOnce testNeighbors)
set(form_f life morvent driverGeneric)
if(NOT DEFINED form_${FORM})
  message(FATAL_ERROR "unknown form ${FORM}")
endif()

execute_process(COMMAND nm -DC --defined-only ${LIB} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")

set(bad "")
set(found "")
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  string(REGEX REPLACE "^[0-9a-f]+ ([A-Za-z]) .*$" "\\1" type "${line}")
  string(REGEX REPLACE "^[0-9a-f]+ [A-Za-z] " "" name "${line}")
  set(matched "")
  foreach(op IN LISTS all_ops)
    if(name MATCHES "^${op_${op}}$")
      set(matched ${op})
    endif()
  endforeach()
  if(matched)
    if(matched IN_LIST form_${FORM})
      list(APPEND found ${matched})
    else()
      string(APPEND bad "  not of this build: ${name}\n")
    endif()
    continue()
  endif()
  # Anything else named like an operation is a signature that no build offers.
  if(name MATCHES "Lib::(neighbors|neighbours|originSquare|startBoard|life|morvent|driver|testDriver|testLifeFunc|testNeighbors)[^A-Za-z]"
     OR name MATCHES "Lib::(originSquare|startBoard)$")
    string(APPEND bad "  unexpected signature: ${name}\n")
    continue()
  endif()
  # The board type, the failure type, the task-hint facility; and what the toolchain adds.
  if(name MATCHES "^(Lib::Board|Lib::operator==\\(Lib::Board const&, Lib::Board const&\\)|Lib::detail::|Lib::hints::|Lib::EmptySequenceError|(typeinfo (name )?for |vtable for )(Lib::|std::))"
     OR name MATCHES "^_(init|fini|edata|end)$" OR name MATCHES "^__bss_start$"
     OR type STREQUAL "u" OR (type MATCHES "^[WV]$" AND name MATCHES "std::"))
    continue()
  endif()
  string(APPEND bad "  outside the interface: ${name}\n")
endforeach()

foreach(op IN LISTS form_${FORM})
  if(NOT op IN_LIST found)
    string(APPEND bad "  missing: ${op_${op}}\n")
  endif()
endforeach()

execute_process(COMMAND readelf -d ${LIB} OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "readelf failed on ${LIB}")
endif()
if(dynamic MATCHES "NEEDED[^\n]*libmorvent")
  string(APPEND bad "  needs another build of the engine\n")
endif()

if(NOT bad STREQUAL "")
  message(FATAL_ERROR "${LIB}:\n${bad}")
endif()
