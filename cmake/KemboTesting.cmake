find_package(GTest REQUIRED)
include(GoogleTest)

# kembo_add_test(NAME sources... LIBS libs...)
# One GoogleTest executable; every TEST becomes its own CTest entry.
function(kembo_add_test name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
