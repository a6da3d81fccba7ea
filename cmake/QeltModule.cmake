# Helpers shared by the module libraries, their tests and the benchmarks.

# Stops the configuration when a source file below the folder is missing from
# the list: a forgotten file would otherwise only show up as a link error.
# Subfolders with a CMakeLists.txt of their own build their own libraries.
function(qelt_check_source_list name folder)
  file(GLOB_RECURSE present CONFIGURE_DEPENDS RELATIVE "${folder}" "${folder}/*.cpp" "${folder}/*.h")
  file(GLOB_RECURSE subprojects RELATIVE "${folder}" "${folder}/*/CMakeLists.txt")
  foreach(subproject IN LISTS subprojects)
    get_filename_component(subfolder "${subproject}" DIRECTORY)
    list(FILTER present EXCLUDE REGEX "^${subfolder}/")
  endforeach()
  set(listed ${ARGN})
  list(REMOVE_DUPLICATES listed)
  list(LENGTH listed unique)
  list(LENGTH ARGN all)
  if(NOT unique EQUAL all)
    message(FATAL_ERROR "${name}: a file is listed twice in the SOURCES of ${folder}/CMakeLists.txt")
  endif()
  list(REMOVE_ITEM present ${ARGN})
  if(present)
    list(JOIN present ", " missing)
    message(FATAL_ERROR "${name}: add these files to the SOURCES of ${folder}/CMakeLists.txt: ${missing}")
  endif()
endfunction()

# qelt_add_module(<Name> SOURCES <files>... [PUBLIC_DEPS <targets>...] [PRIVATE_DEPS <targets>...])
# A static library of the listed files (paths relative to the module's folder;
# list a new file here when you add it). Headers are included as
# "<Name>/path/File.h" from the src folder. PUBLIC_DEPS are what the module's
# headers need; everything only its sources use goes to PRIVATE_DEPS. The
# module's string table (i18n/<Name>_en.ts) is compiled into its resources when
# it exists.
function(qelt_add_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    # A module whose code has not been written yet: keep it in the graph.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${name} INTERFACE ${ARG_PUBLIC_DEPS})
    return()
  endif()
  qelt_check_source_list(${name} "${CMAKE_CURRENT_SOURCE_DIR}" ${ARG_SOURCES})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  target_compile_definitions(${name} PUBLIC QT_NO_KEYWORDS)
  set(ts "${PROJECT_SOURCE_DIR}/i18n/${name}_en.ts")
  if(EXISTS "${ts}")
    qt_add_translations(${name} TS_FILES "${ts}" RESOURCE_PREFIX "/i18n" LUPDATE_OPTIONS -no-obsolete)
  endif()
endfunction()

# How ctest judges a test program: a skip is the status the test programs end
# with when their tests passed but one skipped (tests/common/TestEnvironment.h),
# never a line of the output. GoogleTest's own pattern is replaced by one that
# no output is: a failed parent that shows its child's skip line, or a check
# that quotes that line, stays a failure.
set(QELT_TEST_SKIPPED_EXIT_CODE 77)
set(QELT_TEST_VERDICT SKIP_RETURN_CODE ${QELT_TEST_SKIPPED_EXIT_CODE}
    SKIP_REGULAR_EXPRESSION "^qelt-tests-judge-skips-by-their-status-alone$")

# qelt_add_test_suite(<Module> [GUI] [DEPS <targets>...])
# One GoogleTest executable per module: every .cpp in tests/<Module>/ plus the
# shared test support in tests/common.
# GUI: the suite runs under a QApplication (widgets, clipboard) instead of a
# QCoreApplication.
function(qelt_add_test_suite module)
  cmake_parse_arguments(ARG "GUI" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/${module}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/${module}/*.h")
  # support/ holds a suite's shared test doubles: they form <Module>TestSupport
  # (see tests/CMakeLists.txt), which other suites may link too.
  list(FILTER sources EXCLUDE REGEX "/${module}/support/")
  set(cpp ${sources})
  list(FILTER cpp INCLUDE REGEX "\\.cpp$")
  if(NOT cpp)
    return()
  endif()
  set(target ${module}Tests)
  add_executable(${target} ${sources})
  if(ARG_GUI)
    set(main QeltTestMainGui)
  else()
    set(main QeltTestMain)
  endif()
  target_link_libraries(${target} PRIVATE ${module} ${main} QeltTestSupport ${ARG_DEPS})
  if(TARGET ${module}TestSupport)
    target_link_libraries(${target} PRIVATE ${module}TestSupport)
  endif()
  target_compile_definitions(${target} PRIVATE
    QELT_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/${module}/data"
    QELT_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QELT_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # ctest lists and runs every test on its own (as <Module>.<Suite>.<Test>);
  # the list is read when ctest starts. A suite's tests share settings files,
  # keyring items and temporary folders, so they run one at a time, as they
  # did in one process; the suites run side by side. Disabled tests are the
  # halves that other tests run in a child process: ctest leaves them out.
  # The X11 backend's tests (fixtures named X11Desktop…) drive real
  # applications on the one private desktop of scripts/with-desktop, and rely
  # on running in order in one process: X11Backend.RealApplicationsUnderX runs
  # them all in an xcb child, and ctest lists that one test for them. It runs
  # alone: the input tests watch every event on the display.
  # The other tests that show or read windows on that display (suites named
  # X11… and the real program's suites, named …Program) run alone too: a
  # window of one test would cover another's.
  set(on_display "X11*:*Program.*")
  set(never "X11Desktop*:X11Backend.RealApplicationsUnderX:DISABLED_*:*.DISABLED_*")
  gtest_discover_tests(${target}
    TEST_PREFIX "${module}."
    TEST_FILTER "-${on_display}:${never}"
    TEST_LIST ${target}_TESTS
    DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               TIMEOUT 900 RESOURCE_LOCK ${target} ${QELT_TEST_VERDICT})
  gtest_discover_tests(${target}
    TEST_PREFIX "${module}."
    TEST_FILTER "${on_display}-${never}"
    TEST_LIST ${target}_DISPLAY_TESTS
    DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               TIMEOUT 900 RUN_SERIAL TRUE ${QELT_TEST_VERDICT})
  set(has_desktop_tests FALSE)
  foreach(source IN LISTS cpp)
    file(STRINGS "${source}" driver REGEX "RealApplicationsUnderX")
    if(driver)
      set(has_desktop_tests TRUE)
    endif()
  endforeach()
  if(has_desktop_tests)
    set(name "${module}.X11Backend.RealApplicationsUnderX")
    add_test(NAME ${name} COMMAND ${target} --gtest_filter=X11Backend.RealApplicationsUnderX)
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
      TIMEOUT 900 RUN_SERIAL TRUE ${QELT_TEST_VERDICT})
  endif()
endfunction()
