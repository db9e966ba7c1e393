# zorv_test(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable; its cases are listed to CTest one by one.
function(zorv_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/testhome.cpp)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  # The user folders of the test program (cmake/testhome.cpp): a few lines of its own, which the
  # precompiled headers would only slow down.
  set_source_files_properties(${PROJECT_SOURCE_DIR}/cmake/testhome.cpp TARGET_DIRECTORY ${name} PROPERTIES
    SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
  target_compile_definitions(${name} PRIVATE ZORV_TEST_HOME="${CMAKE_BINARY_DIR}/test-home/${name}")
  # The test code itself at -O1: its assertions need no -O2, which costs a sixth more compile time
  # (the libraries under test keep their own flags).
  target_compile_options(${name} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O1>)
  set(tsan)
  # The sanitizers run the slowest tests (the index's random changes) several times slower.
  set(timeout 600)
  if(ZORV_TSAN OR ZORV_SANITIZE)
    set(timeout 1800)
  endif()
  if(ZORV_TSAN)
    # Qt's own image threads, which ThreadSanitizer cannot follow (see the file). A test's forked
    # writer (a desktop killed mid-write) may start threads of its own, a procedure's run: by default
    # ThreadSanitizer kills such a child at once, and the test sees no write at all.
    set(tsan ENVIRONMENT_MODIFICATION "TSAN_OPTIONS=string_append: suppressions=${PROJECT_SOURCE_DIR}/cmake/tsan-qt.supp die_after_fork=0")
  elseif(ZORV_SANITIZE)
    # What the system's D-Bus library keeps for the process's life (see the file).
    set(tsan ENVIRONMENT_MODIFICATION "LSAN_OPTIONS=string_append: suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan-system.supp")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${tsan} TIMEOUT ${timeout})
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

# ---- Fuzz targets ------------------------------------------------------------------------------
# zorv_fuzz(<name> SOURCES <files...> LIBS <targets...> CORPUS <folder>)
# SOURCES define LLVMFuzzerTestOneInput. A ZORV_FUZZ build (clang) makes <name> a libFuzzer
# program over the libraries built with the fuzzing flags; every build has the test <name>_replay,
# which runs each file of CORPUS through the function once (the fuzz build through the fuzzer).
function(zorv_fuzz name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  get_filename_component(corpus "${F_CORPUS}" ABSOLUTE)
  if(ZORV_FUZZ)
    add_executable(${name} ${F_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_test(NAME ${name}_replay COMMAND ${name} -runs=0 ${corpus})
  else()
    # Its own translation unit: it asks whether the target defines LLVMFuzzerInitialize (a weak
    # declaration), which a unity batch with the target's source would answer at compile time.
    # Nor does it need the shared precompiled headers (loading them costs more than its own includes).
    set_source_files_properties(${PROJECT_SOURCE_DIR}/cmake/fuzz_replay.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON
      SKIP_PRECOMPILE_HEADERS ON)
    add_executable(${name}_replay ${F_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/fuzz_replay.cpp)
    target_include_directories(${name}_replay PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name}_replay PRIVATE ${F_LIBS})
    add_test(NAME ${name}_replay COMMAND ${name}_replay ${corpus})
  endif()
  set_tests_properties(${name}_replay PROPERTIES TIMEOUT 600)
endfunction()

# ---- Shared precompiled headers ----------------------------------------------------------------
# Targets compiled with the same flags share one precompiled header of the heavy system headers they
# use (the C++ library, Qt Widgets, GoogleTest) instead of parsing them in every source. A header
# compiled with other flags than a target's is rejected by the compiler with a warning
# (-Winvalid-pch), so the flags that it does not check (visibility, target options) are part of the
# key that picks the header. A target opts out with the property DISABLE_PRECOMPILE_HEADERS.
set(ZORV_PCH_STD
  <algorithm> <array> <atomic> <charconv> <chrono> <cmath> <condition_variable> <cstdint> <cstdio>
  <cstdlib> <cstring> <deque> <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional>
  <set> <sstream> <stdexcept> <string> <string_view> <thread> <unordered_map> <utility> <vector>)
set(ZORV_PCH_GTEST <gtest/gtest.h> <gmock/gmock.h>)
set(ZORV_PCH_QT
  <QtWidgets/QApplication> <QtWidgets/QWidget> <QtWidgets/QDialog> <QtWidgets/QPushButton>
  <QtWidgets/QLineEdit> <QtWidgets/QLabel> <QtWidgets/QBoxLayout> <QtWidgets/QMenu>
  <QtWidgets/QComboBox> <QtWidgets/QListWidget> <QtWidgets/QTreeWidget> <QtWidgets/QHeaderView>
  <QtWidgets/QMdiArea> <QtWidgets/QMdiSubWindow> <QtWidgets/QToolButton> <QtWidgets/QPlainTextEdit>
  <QtWidgets/QCheckBox> <QtWidgets/QTableView> <QtWidgets/QTabWidget> <QtGui/QAction>
  <QtGui/QKeyEvent> <QtGui/QPainter> <QtGui/QImage> <QtGui/QScreen> <QtCore/QPointer> <QtCore/QTimer>)

# The link items whose usage requirements reach a target that links <items> (link-only ones aside).
function(_zorv_usage_closure out)
  set(queue ${ARGN})
  set(seen)
  while(queue)
    list(POP_FRONT queue item)
    if(item MATCHES "^\\$<LINK_LIBRARY:[A-Za-z_]+,(.*)>$")
      string(REPLACE "," ";" inner "${CMAKE_MATCH_1}")
      list(PREPEND queue ${inner})
      continue()
    endif()
    if(item MATCHES "^(\\$<LINK_ONLY:|::@)" OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen "${item}")
    if(TARGET "${item}")
      get_target_property(deps "${item}" INTERFACE_LINK_LIBRARIES)
      if(deps)
        list(APPEND queue ${deps})
      endif()
    endif()
  endwhile()
  set(${out} "${seen}" PARENT_SCOPE)
endfunction()

function(_zorv_targets_below dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _zorv_targets_below("${sub}" more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} "${targets}" PARENT_SCOPE)
endfunction()

# Called once, after every folder has been added.
function(zorv_share_precompiled_headers)
  if(NOT ZORV_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()   # clang rejects a header made with other -D definitions than the target's
  endif()
  # Qt's targets seen here, so that a target's usage closure reaches through them (Qt6::Gui to
  # Qt6::Core).
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  _zorv_targets_below("${PROJECT_SOURCE_DIR}" targets)
  set(keys)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE")
      set(kind exe)
    elseif(type MATCHES "^(STATIC|SHARED|MODULE|OBJECT)_LIBRARY$")
      set(kind lib)
    else()
      continue()
    endif()
    get_target_property(sources ${t} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
    get_target_property(off ${t} DISABLE_PRECOMPILE_HEADERS)
    get_target_property(own ${t} PRECOMPILE_HEADERS)
    get_target_property(reuse ${t} PRECOMPILE_HEADERS_REUSE_FROM)
    if(NOT sources OR off OR own OR reuse)
      continue()
    endif()
    get_target_property(links ${t} LINK_LIBRARIES)
    if(NOT links)
      set(links)
    endif()
    _zorv_usage_closure(uses ${links})
    set(qt OFF)
    set(gtest OFF)
    if("Qt6::Widgets" IN_LIST uses)
      set(qt ON)
    elseif("Qt6::Core" IN_LIST uses)
      continue()   # the Qt header set is the Widgets one; Core or Gui alone would not find it
    endif()
    if("GTest::gtest" IN_LIST uses OR "GTest::gmock" IN_LIST uses OR "GTest::GTest" IN_LIST uses)
      set(gtest ON)
    endif()
    get_target_property(vis ${t} CXX_VISIBILITY_PRESET)
    get_target_property(inlines ${t} VISIBILITY_INLINES_HIDDEN)
    get_target_property(options ${t} COMPILE_OPTIONS)
    if(NOT options)
      set(options "")
    endif()
    # The compile steps it has: its sources, or its batches of them.
    list(LENGTH sources steps)
    get_target_property(unity ${t} UNITY_BUILD)
    if(unity)
      math(EXPR steps "(${steps} + ${ZORV_UNITY_BATCH} - 1) / ${ZORV_UNITY_BATCH}")
    endif()
    string(MAKE_C_IDENTIFIER "${kind}|${qt}|ON|${vis}|${inlines}|${options}" with_gtest)
    string(MAKE_C_IDENTIFIER "${kind}|${qt}|OFF|${vis}|${inlines}|${options}" without_gtest)
    if(gtest)
      set(key ${with_gtest})
    else()
      set(key ${without_gtest})
    endif()
    list(APPEND targets_with_pch ${t})
    set(steps_of_${t} ${steps})
    set(key_${t} ${key})
    set(plain_${t} ${without_gtest})
    if(NOT DEFINED steps_${key})
      set(steps_${key} 0)
    endif()
    math(EXPR steps_${key} "${steps_${key}} + ${steps}")
    set(fields_${key} ${kind} ${qt} ${gtest} "${vis}" "${inlines}")
    set(options_${key} "${options}")
  endforeach()

  # A header takes about as long as the compile steps it spares: a variant for a step or two does
  # not pay. Targets whose GoogleTest variant would serve few steps take the one of the same flags
  # without it (GoogleTest is then parsed in their own steps); a variant left with a single step
  # is not made.
  set(few 6)
  foreach(t IN LISTS targets_with_pch)
    set(key ${key_${t}})
    if(steps_${key} LESS few AND DEFINED steps_${plain_${t}})
      set(key ${plain_${t}})
      set(key_${t} ${key})
    endif()
    if(NOT DEFINED serves_${key})
      set(serves_${key} 0)
    endif()
    math(EXPR serves_${key} "${serves_${key}} + ${steps_of_${t}}")
  endforeach()
  foreach(t IN LISTS targets_with_pch)
    set(key ${key_${t}})
    if(serves_${key} LESS 2)
      continue()
    endif()
    if(NOT DEFINED host_${key})
      list(GET fields_${key} 0 kind)
      list(GET fields_${key} 1 qt)
      list(GET fields_${key} 2 gtest)
      list(GET fields_${key} 3 vis)
      list(GET fields_${key} 4 inlines)
      set(options "${options_${key}}")
      list(LENGTH keys index)
      list(APPEND keys ${key})
      set(host zorv_pch_${index})
      set(host_${key} ${host})
      set(source ${CMAKE_BINARY_DIR}/zorv_pch/${host}.cpp)
      if(kind STREQUAL "exe")
        file(CONFIGURE OUTPUT ${source} CONTENT "int main() { return 0; }\n")
        add_executable(${host} EXCLUDE_FROM_ALL ${source})
      else()
        file(CONFIGURE OUTPUT ${source} CONTENT "// The precompiled header's own source.\n")
        add_library(${host} STATIC EXCLUDE_FROM_ALL ${source})
      endif()
      set_target_properties(${host} PROPERTIES UNITY_BUILD OFF VISIBILITY_INLINES_HIDDEN "${inlines}"
        COMPILE_OPTIONS "${options}")
      if(vis)
        set_target_properties(${host} PROPERTIES CXX_VISIBILITY_PRESET "${vis}")
      else()
        set_property(TARGET ${host} PROPERTY CXX_VISIBILITY_PRESET)
      endif()
      set(headers ${ZORV_PCH_STD})
      if(gtest)
        target_link_libraries(${host} PRIVATE GTest::gmock GTest::gtest)
        list(APPEND headers ${ZORV_PCH_GTEST})
      endif()
      if(qt)
        target_link_libraries(${host} PRIVATE Qt6::Widgets)
        list(APPEND headers ${ZORV_PCH_QT})
      endif()
      target_precompile_headers(${host} PRIVATE ${headers})
    endif()
    target_precompile_headers(${t} REUSE_FROM ${host_${key}})
  endforeach()
endfunction()

# zorv_unity_apart(<sources...>)
# Keeps sources of this folder's targets out of the unity batches: they define a file-local name
# (anonymous namespace, static) that another source of their target defines too, which in one batch
# would be a second definition or, worse, a quiet overload (tools/unitycheck finds them).
function(zorv_unity_apart)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
