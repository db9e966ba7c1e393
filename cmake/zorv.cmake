# zorv_test(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable; its cases are listed to CTest one by one.
function(zorv_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  set(tsan)
  if(ZORV_TSAN)
    # Qt's own image threads, which ThreadSanitizer cannot follow (see the file).
    set(tsan ENVIRONMENT_MODIFICATION "TSAN_OPTIONS=string_append: suppressions=${PROJECT_SOURCE_DIR}/cmake/tsan-qt.supp")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${tsan} TIMEOUT 600)
endfunction()

# zorv_bench(<name> SOURCES <files...> LIBS <targets...>)
# A Google Benchmark program; not run by CTest.
function(zorv_bench name)
  if(NOT ZORV_BENCH)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
endfunction()
