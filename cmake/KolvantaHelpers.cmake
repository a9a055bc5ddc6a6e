# Shared CMake helpers: one library per subsystem folder, one call per test file,
# and the build-time fixture generators (68000 and Z80 programs built from source).

include_guard(GLOBAL)

# kolvanta_library(<name> SOURCES ... [DEPENDS ...])
# Makes the static library kolvanta_<name>; the repository root is on its include path,
# so code includes other subsystems' faces as "m68k/m68k.h", "board/board.h" and so on.
function(kolvanta_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(kolvanta_${name} STATIC ${ARG_SOURCES})
  target_include_directories(kolvanta_${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  if(ARG_DEPENDS)
    target_link_libraries(kolvanta_${name} PUBLIC ${ARG_DEPENDS})
  endif()
endfunction()

# The labels the test presets of CMakePresets.json select by.
set(KOLVANTA_TEST_PRESET_LABELS "unit;long")

# kolvanta_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT s])
# One GoogleTest executable registered with CTest (each test case is its own CTest test), with
# the label unit unless LABELS says otherwise (the test presets select by label), and the label
# of its folder.
function(kolvanta_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  find_package(GTest REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(labels ${ARG_LABELS})
  if(NOT labels)
    set(labels unit)
  endif()
  # Every test of a folder also carries the folder's name (tests/board -> board), so one
  # folder's tests run alone: ctest --preset unit -L '^board$'.
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set_property(DIRECTORY PROPERTY LABELS ${folder})
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS "${labels}" TIMEOUT ${ARG_TIMEOUT}
    DISCOVERY_TIMEOUT 60)
  # Until the executable is built its cases are unknown and CTest lists one test in their place,
  # <name>_NOT_BUILT, which fails. It gets every label the test presets select by, so that every
  # preset fails on a missing executable instead of leaving it out. (CTest ignores the property
  # once the executable is built and the placeholder is gone.)
  set(not_built ${CMAKE_CURRENT_BINARY_DIR}/${name}_not_built.cmake)
  file(WRITE ${not_built} "set_tests_properties(${name}_NOT_BUILT PROPERTIES LABELS \"${KOLVANTA_TEST_PRESET_LABELS}\")\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${not_built})
endfunction()

# kolvanta_benchmark(<name> SOURCES ... [LIBS ...])
# A Google Benchmark executable; built with the tests, run by hand from build/tests/<folder>/.
# (The whole machine's speed is the headless runner's --bench, which tools/bench-machine runs.)
function(kolvanta_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()

# kolvanta_m68k_program(<target> SOURCE <file.s> [ORIGIN <addr>] [OUTPUT <file>])
# Assembles a 68000 program with the cross assembler, links it at ORIGIN (default 0),
# and writes a flat image with each 16-bit word byte-swapped into the host order that
# ROM files use. The image path is in the target property FIXTURE_FILE.
function(kolvanta_m68k_program target)
  cmake_parse_arguments(ARG "" "SOURCE;ORIGIN;OUTPUT" "DEPENDS" ${ARGN})
  if(NOT ARG_ORIGIN)
    set(ARG_ORIGIN 0)
  endif()
  get_filename_component(src ${ARG_SOURCE} ABSOLUTE)
  set(base ${CMAKE_CURRENT_BINARY_DIR}/${target})
  if(NOT ARG_OUTPUT)
    set(ARG_OUTPUT ${base}.rom)
  endif()
  add_custom_command(OUTPUT ${ARG_OUTPUT} ${base}.elf
    COMMAND m68k-linux-gnu-as -m68000 -I ${CMAKE_CURRENT_SOURCE_DIR} -o ${base}.o ${src}
    COMMAND m68k-linux-gnu-ld -N -e 0 -Ttext=${ARG_ORIGIN} -z noexecstack --no-warn-rwx-segments -o ${base}.elf ${base}.o
    COMMAND m68k-linux-gnu-objcopy -O binary ${base}.elf ${base}.bin
    COMMAND kolvanta_wordswap ${base}.bin ${ARG_OUTPUT}
    DEPENDS ${src} kolvanta_wordswap ${ARG_DEPENDS}
    COMMENT "Assembling 68000 program ${target}"
    VERBATIM)
  add_custom_target(${target} DEPENDS ${ARG_OUTPUT})
  set_target_properties(${target} PROPERTIES FIXTURE_FILE ${ARG_OUTPUT})
endfunction()

# kolvanta_z80_program(<target> SOURCE <file.asm> [OUTPUT <file>])
# Assembles a Z80 program with z80asm into a flat binary (FIXTURE_FILE property).
function(kolvanta_z80_program target)
  cmake_parse_arguments(ARG "" "SOURCE;OUTPUT" "DEPENDS" ${ARGN})
  get_filename_component(src ${ARG_SOURCE} ABSOLUTE)
  if(NOT ARG_OUTPUT)
    set(ARG_OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${target}.bin)
  endif()
  add_custom_command(OUTPUT ${ARG_OUTPUT}
    COMMAND z80asm -I${CMAKE_CURRENT_SOURCE_DIR} -o ${ARG_OUTPUT} --list=${ARG_OUTPUT}.lst ${src}
    DEPENDS ${src} ${ARG_DEPENDS}
    COMMENT "Assembling Z80 program ${target}"
    VERBATIM)
  add_custom_target(${target} DEPENDS ${ARG_OUTPUT})
  set_target_properties(${target} PROPERTIES FIXTURE_FILE ${ARG_OUTPUT})
endfunction()
