# Shared build settings and helpers for modules, tests and benchmarks.

# Warnings and language rules for our own code; third-party targets never
# get these. No exceptions or RTTI in engine and game code.
add_library(qv_build_flags INTERFACE)
target_compile_options(qv_build_flags INTERFACE
  -Wall -Wextra
  $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)
target_include_directories(qv_build_flags INTERFACE ${PROJECT_SOURCE_DIR})

if(QV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Fuzz builds (clang, a build folder of their own, see scripts/fuzz.sh): every
# library gets libFuzzer's coverage instrumentation and the sanitizers, with
# undefined behaviour fatal so the fuzzer sees it; only the fuzz executables
# link the libFuzzer driver (qv_fuzz_target in fuzz/CMakeLists.txt).
if(QV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QV_FUZZ needs clang: CC=clang CXX=clang++ cmake -S . -B build-fuzz -DQV_FUZZ=ON")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined)
endif()

# QV_HOST_PATH_PREFIX: what a test executable puts before a path of the build
# machine (a cross build's toolchain sets it; empty for a native build).
if(NOT DEFINED QV_HOST_PATH_PREFIX)
  set(QV_HOST_PATH_PREFIX "")
endif()

# qv_leave_out(<folder or target> <reason>)
# Records a folder or target that this platform's build leaves out, and why:
# said at configure time and listed in <build>/left-out.txt, one per line.
function(qv_leave_out what reason)
  message(STATUS "${CMAKE_SYSTEM_NAME} build leaves out ${what}: ${reason}")
  set_property(GLOBAL APPEND PROPERTY QV_LEFT_OUT "${what}: ${reason}")
endfunction()

function(qv_write_left_out)
  get_property(items GLOBAL PROPERTY QV_LEFT_OUT)
  list(JOIN items "\n" text)
  if(text)
    string(APPEND text "\n")
  endif()
  file(WRITE ${CMAKE_BINARY_DIR}/left-out.txt "${text}")
endfunction()

# qv_module(NAME <target> ALIAS <ns::name> SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# One static library per module folder.
function(qv_module)
  cmake_parse_arguments(M "" "NAME;ALIAS" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${M_NAME} STATIC ${M_SOURCES})
  add_library(${M_ALIAS} ALIAS ${M_NAME})
  target_link_libraries(${M_NAME} PUBLIC qv_build_flags ${M_PUBLIC_DEPS} PRIVATE ${M_PRIVATE_DEPS})
endfunction()

# qv_test_leak_options(<var>)
# Sanitizer builds check for leaks everywhere, the windowed tests too: the GL
# driver's own blocks are suppressed by module (the window keeps the driver
# mapped so that its frames can be named). An ENVIRONMENT_MODIFICATION entry,
# one variable per property: a list would not survive gtest_discover_tests.
function(qv_test_leak_options var)
  if(QV_SANITIZE)
    set(${var} "LSAN_OPTIONS=set:suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan-gl.supp:print_suppressions=0"
      PARENT_SCOPE)
  else()
    set(${var} "LSAN_OPTIONS=reset:" PARENT_SCOPE)
  endif()
endfunction()

# qv_gl_test_command(<command var> <lock var> <exe>)
# How a GL test executable runs, and the lock its runs take turns on: under
# xvfb-run, each with a server of its own (xvfb-run -a picks a free display
# number without a lock, so two starts at once can collide); under the cross
# build's emulator (Wine), on the one display scripts/windows.sh starts for
# its Wine server, so that no window of another test takes the focus away.
function(qv_gl_test_command command_var lock_var exe)
  if(CMAKE_CROSSCOMPILING)
    set(${command_var} ${exe} PARENT_SCOPE)
    set(${lock_var} display PARENT_SCOPE)
  else()
    set(${command_var} xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" $<TARGET_FILE:${exe}> PARENT_SCOPE)
    set(${lock_var} xvfb PARENT_SCOPE)
  endif()
endfunction()

# qv_gl_test_entry(NAME <entry> TEST <exe> FILTER <gtest filter> ENVIRONMENT <VAR=value>...)
# A GL test's cases that need an environment from the start of the process
# (a driver reads it once, when it loads): they run in an entry of their own
# with it, and only there.
function(qv_gl_test_entry)
  cmake_parse_arguments(E "" "NAME;TEST;FILTER" "ENVIRONMENT" ${ARGN})
  qv_gl_test_command(command lock ${E_TEST})
  qv_test_leak_options(leaks)
  add_test(NAME ${E_NAME} COMMAND ${command} --gtest_filter=${E_FILTER})
  set_tests_properties(${E_NAME} PROPERTIES TIMEOUT 120 LABELS "gl;${E_TEST}" RESOURCE_LOCK ${lock}
    ENVIRONMENT "${E_ENVIRONMENT}" ENVIRONMENT_MODIFICATION "${leaks}")
  set_property(TEST ${E_TEST} APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-${E_FILTER}")
endfunction()

# qv_test(NAME <exe> SOURCES ... LIBS ... [GL] [ENVIRONMENT <VAR=value>] [RESOURCE_LOCK <name>])
# Test executables sit beside their module's folder under tests/. Plain tests
# are discovered case by case; GL tests need a display and run as one CTest
# entry (qv_gl_test_command), so the X server starts once per executable.
# -noreset keeps the server from regenerating whenever its last client
# disconnects, which refuses connections made during the reset. ENVIRONMENT
# replaces the one variable every test gets (OpenAL's null driver); the cases
# of a plain test holding the same RESOURCE_LOCK take turns.
function(qv_test)
  cmake_parse_arguments(T "GL" "NAME;TIMEOUT;ENVIRONMENT;RESOURCE_LOCK" "SOURCES;LIBS" ${ARGN})
  # A library this platform's build left out leaves the test out too.
  set(missing "")
  foreach(lib IN LISTS T_LIBS)
    if(lib MATCHES "::" AND NOT TARGET ${lib})
      list(APPEND missing ${lib})
    endif()
  endforeach()
  if(missing)
    list(JOIN missing ", " missing)
    qv_leave_out(${T_NAME} "needs ${missing}, which this build leaves out")
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE qv_build_flags ${T_LIBS} qv::test_support GTest::gtest GTest::gtest_main
    Threads::Threads)
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # Test machines have no sound card: OpenAL Soft's null driver keeps the game
  # quiet (no ALSA complaints on stderr); audio tests choose their own output.
  set(T_ENV "ALSOFT_DRIVERS=null")
  if(T_ENVIRONMENT)
    set(T_ENV "${T_ENVIRONMENT}")
  endif()
  qv_test_leak_options(T_LSAN)
  if(T_GL)
    qv_gl_test_command(command lock ${T_NAME})
    add_test(NAME ${T_NAME} COMMAND ${command})
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "gl;${T_NAME}" RESOURCE_LOCK ${lock}
      ENVIRONMENT ${T_ENV} ENVIRONMENT_MODIFICATION "${T_LSAN}")
  else()
    set(T_LOCK "")
    if(T_RESOURCE_LOCK)
      set(T_LOCK RESOURCE_LOCK ${T_RESOURCE_LOCK})
    endif()
    gtest_discover_tests(${T_NAME} TEST_PREFIX "${T_NAME}." DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS ${T_NAME} ENVIRONMENT ${T_ENV} ENVIRONMENT_MODIFICATION "${T_LSAN}"
      ${T_LOCK})
  endif()
endfunction()
