# Helpers shared by every folder: one static library per folder, one
# GoogleTest executable per library, warnings and floating-point flags.

set(VEK_WARNINGS -Wall -Wextra -Wshadow -Wformat=2)
# Reproducible single-precision results: no fused multiply-add contraction,
# no fast-math, assertions kept in release builds.
set(VEK_FP_FLAGS -ffp-contract=off -fno-fast-math)

function(vek_compile_options target)
  target_compile_options(${target} PRIVATE ${VEK_WARNINGS} ${VEK_FP_FLAGS})
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-UNDEBUG -O2>)
endfunction()

# vek_library(<target> [SOURCES ...] [LINKS ...])
# Without SOURCES every *.cpp and *.c directly in the folder is compiled.
function(vek_library target)
  cmake_parse_arguments(A "" "" "SOURCES;LINKS" ${ARGN})
  if(NOT A_SOURCES)
    file(GLOB A_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  endif()
  add_library(${target} STATIC ${A_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${A_LINKS})
  target_compile_definitions(${target} PUBLIC VEK_DATA_BUILD_DIR="${VEK_DATA_BUILD_DIR}"
                                              VEK_DATA_INSTALL_DIR="${VEK_DATA_INSTALL_DIR}")
  vek_compile_options(${target})
endfunction()

# vek_tests(<target> [SOURCES ...] LINKS ... [GUI])
# Without SOURCES every *.cpp in the folder's tests/ is compiled. GUI tests
# get the label "gui" and run under the display that the test command opens.
function(vek_tests target)
  if(NOT VEK_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "GUI" "" "SOURCES;LINKS" ${ARGN})
  if(NOT A_SOURCES)
    file(GLOB A_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_executable(${target} ${A_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/TestMain.cpp)
  target_link_libraries(${target} PRIVATE ${A_LINKS} GTest::gtest)
  target_compile_definitions(${target} PRIVATE
    VEK_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    VEK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VEK_BINARY_DIR="${PROJECT_BINARY_DIR}")
  vek_compile_options(${target})
  set(labels core)
  set(lock "")
  if(A_GUI)
    # Windows of parallel tests on one display overlap and steal focus:
    # GUI tests take the display one at a time, core tests run beside them.
    set(labels gui)
    set(lock RESOURCE_LOCK display)
  endif()
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${labels}" ENVIRONMENT "VEKDATA=${VEK_DATA_BUILD_DIR}" ${lock})
endfunction()
