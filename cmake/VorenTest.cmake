# voren_add_test(NAME <name> SOURCES ... LIBS ... [LABELS ...] [DISPLAY [SCREEN WxH]]
#                [ENGINE | ENGINE_FUNCTIONS function...] [OFFICE | OFFICE_FUNCTIONS function...]
#                [APART_FUNCTIONS function...] [TIMEOUT s] [NO_RUN])
# voren_add_test_run(NAME <test name> PROGRAM <target> [DISPLAY [SCREEN WxH]]
#                    [ENGINE | ENGINE_FUNCTIONS function...] [OFFICE | OFFICE_FUNCTIONS function...]
#                    [APART_FUNCTIONS function...] [ARGUMENTS ...] [ENVIRONMENT k=v ...] [TIMEOUT s] [LABELS ...])
# One QtTest executable per unit. Tests that put windows on the screen (DISPLAY) run on an X server
# of their own, so screenshots and typed keys never meet another test's window, and any number of
# them run side by side.
# ENGINE marks a program that runs libobs (itself or through the client it starts): each takes one of
# the "engines" slots of ctest's resource file (scripts/test.sh writes it). libobs renders and mixes at
# full rate on threads of its own; the sanitizer suite, where each of those threads costs several
# times as much, runs fewer of them at once than it runs programs. A program that starts the whole
# client, of which only some functions take it as far as libobs, names those (ENGINE_FUNCTIONS): it
# gets two runs, "<name>_engine" with those functions, which takes the slot, and "<name>" with every
# other function (exit-status.sh leaves the named ones out), which needs none.
# A long program whose functions each start clients of their own may name some (APART_FUNCTIONS): they
# run in a process of their own, "<name>_apart", beside the others, so the program's wall time on a
# machine with cores to spare is that of its longer half.
# OFFICE marks a program that converts presentations through the office program: one such program
# runs at a time. Each starts an office of its own, and four at once on two busy cores took one
# conversion past the converter's own time limit. One after another they are the suite's longest
# chain, so they start first. A program of which only some rows convert names the functions that
# hold them (OFFICE_FUNCTIONS): it gets two runs, "<name>_office" with those functions' converting
# rows alone (VOREN_TEST_OFFICE=only), which is the one that takes the office's turn, and "<name>"
# with every other row (VOREN_TEST_OFFICE=none; testsupport::officeRowHere sorts the rows).
# ARGUMENTS go to the program (QtTest's function names).
# Longer programs start before shorter ones, on a machine without a record of earlier runs too (a
# fresh clone): ctest's cost of a run is its time limit until it has timed one.
# The programs whose results can depend on the date (VOREN_DATE_PROGRAMS, set before the test
# folders are added) get a run on each of VOREN_DATE_RUNS's dates besides their own, under a faked
# clock that starts at that date (libfaketime; not in the sanitizer trees, whose run-time does not
# share the preload), labelled "dates": "<program>@<date>".
# Qt's test module defines the build folder's absolute path in every file that uses it, which would
# keep the compiler cache from serving one clone's objects to another; the tests find their data
# through VOREN_SOURCE_DIR instead.
# A test function that hangs is stopped by Qt's own watchdog twenty seconds before ctest would kill
# the program (at half the limit for short ones), so that the log shows every thread's stack (Qt
# runs gdb).
# SCREEN gives the program's X server another size than 1920x1080 (a laptop's). voren_add_test_run
# registers one more run of a test program built by voren_add_test (NO_RUN: none of its own), on a
# screen of its size or with its environment (a language the program starts in).
# A program passes only when it printed QtTest's totals with no failure and then ended with status
# 0: one that ends early with status 0 (a watchdog's or a helper's _exit, a fixture that calls
# exit()) never reaches its totals, and ctest would otherwise count it as passed.
get_target_property(qt_test_defines Qt5::Test INTERFACE_COMPILE_DEFINITIONS)
list(FILTER qt_test_defines EXCLUDE REGEX "^QT_TESTCASE_BUILDDIR=")
set_target_properties(Qt5::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${qt_test_defines}")

# The options of the run being registered (the caller's T_ variables) that another run of its
# program keeps: its display, slots, time limit, screen and labels.
function(voren_run_options out)
    set(options)
    foreach(option DISPLAY ENGINE OFFICE)
        if(T_${option})
            list(APPEND options ${option})
        endif()
    endforeach()
    foreach(option TIMEOUT SCREEN)
        if(T_${option})
            list(APPEND options ${option} ${T_${option}})
        endif()
    endforeach()
    if(T_LABELS)
        list(APPEND options LABELS ${T_LABELS})
    endif()
    set(${out} ${options} PARENT_SCOPE)
endfunction()

function(voren_add_test)
    cmake_parse_arguments(T "DISPLAY;ENGINE;OFFICE;NO_RUN" "NAME;TIMEOUT;SCREEN"
        "SOURCES;LIBS;LABELS;OFFICE_FUNCTIONS;ENGINE_FUNCTIONS;APART_FUNCTIONS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE voren_test_common voren_windowwait ${T_LIBS})
    if(TARGET voren_test_pch)
        target_precompile_headers(${T_NAME} REUSE_FROM voren_test_pch)
    endif()
    if(T_NO_RUN)
        return()
    endif()
    voren_run_options(run_options)
    foreach(option OFFICE_FUNCTIONS ENGINE_FUNCTIONS APART_FUNCTIONS)
        if(T_${option})
            list(APPEND run_options ${option} ${T_${option}})
        endif()
    endforeach()
    voren_add_test_run(NAME ${T_NAME} PROGRAM ${T_NAME} ${run_options})
endfunction()

function(voren_add_test_run)
    cmake_parse_arguments(T "DISPLAY;ENGINE;OFFICE" "NAME;PROGRAM;TIMEOUT;SCREEN;CLOCK"
        "LABELS;ENVIRONMENT;ARGUMENTS;OFFICE_FUNCTIONS;ENGINE_FUNCTIONS;APART_FUNCTIONS" ${ARGN})
    foreach(kind APART ENGINE)
        if(NOT T_${kind}_FUNCTIONS)
            continue()
        endif()
        if((kind STREQUAL "ENGINE" AND T_ENGINE) OR (T_APART_FUNCTIONS AND T_ENGINE_FUNCTIONS)
           OR T_OFFICE_FUNCTIONS OR T_ARGUMENTS OR T_NAME IN_LIST VOREN_DATE_PROGRAMS)
            message(FATAL_ERROR "${T_NAME}: ${kind}_FUNCTIONS goes with no other *_FUNCTIONS, no ARGUMENTS, no date runs"
                                " and, for ENGINE_FUNCTIONS, no ENGINE")
        endif()
        # The named functions in a run of their own (those that reach libobs take an engine slot
        # there; apart, they keep the program's); this run has the rest.
        voren_run_options(part_options)
        if(kind STREQUAL "ENGINE")
            list(APPEND part_options ENGINE)
        endif()
        string(TOLOWER ${kind} suffix)
        list(APPEND part_options ARGUMENTS ${T_${kind}_FUNCTIONS} ENVIRONMENT ${T_ENVIRONMENT})
        voren_add_test_run(NAME ${T_NAME}_${suffix} PROGRAM ${T_PROGRAM} ${part_options})
        string(REPLACE ";" "," left_out "${T_${kind}_FUNCTIONS}")
        list(APPEND T_ENVIRONMENT "VOREN_TEST_LEAVE_OUT=${left_out}")
    endforeach()
    if(T_OFFICE_FUNCTIONS)
        # The converting rows alone, in a run that takes the office's turn; this run has the rest.
        voren_run_options(office_options)
        list(APPEND office_options OFFICE ARGUMENTS ${T_OFFICE_FUNCTIONS} ENVIRONMENT ${T_ENVIRONMENT} VOREN_TEST_OFFICE=only)
        voren_add_test_run(NAME ${T_NAME}_office PROGRAM ${T_PROGRAM} ${office_options})
        list(APPEND T_ENVIRONMENT VOREN_TEST_OFFICE=none)
    endif()
    set(exit_status ${CMAKE_SOURCE_DIR}/tests/support/exit-status.sh)
    set(command ${exit_status} $<TARGET_FILE:${T_PROGRAM}> ${T_ARGUMENTS})
    if(T_CLOCK)
        # The program and what it starts read the faked clock; the X server below does not.
        set(command ${VOREN_FAKETIME} -f "@${T_CLOCK}" ${command})
        list(APPEND T_ENVIRONMENT FAKETIME_DONT_FAKE_MONOTONIC=1 FAKETIME_FORCE_MONOTONIC_FIX=0)
    endif()
    if(T_DISPLAY)
        set(screen)
        if(T_SCREEN)
            set(screen --screen ${T_SCREEN})
        endif()
        set(command ${CMAKE_SOURCE_DIR}/tests/support/own-display.sh ${screen} ${command})
    endif()
    add_test(NAME ${T_NAME} COMMAND ${command})
    # ctest ignores the exit status once a pass rule is set: exit-status.sh prints it last.
    set_tests_properties(${T_NAME} PROPERTIES PASS_REGULAR_EXPRESSION
        "Totals: [0-9]+ passed, 0 failed, [0-9]+ skipped, [0-9]+ blacklisted, [0-9]+ms\n(.*\n)?${T_PROGRAM}: exit status 0\n")
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    math(EXPR function_timeout "${T_TIMEOUT} - 20")
    math(EXPR half_timeout "${T_TIMEOUT} / 2")
    if(function_timeout LESS half_timeout)
        set(function_timeout ${half_timeout})
    endif()
    math(EXPR function_timeout_ms "${function_timeout} * 1000")
    set(environment VOREN_BUILD_DIR=${CMAKE_BINARY_DIR} VOREN_SOURCE_DIR=${CMAKE_SOURCE_DIR}
        QTEST_FUNCTION_TIMEOUT=${function_timeout_ms} ${T_ENVIRONMENT})
    set(cost ${T_TIMEOUT})
    if(T_OFFICE)
        math(EXPR cost "${cost} + 10000")
    endif()
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${environment}" COST ${cost})
    if(T_ENGINE)
        set_tests_properties(${T_NAME} PROPERTIES RESOURCE_GROUPS "engines:1")
    endif()
    if(T_OFFICE)
        set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK office)
    endif()
    if(T_LABELS)
        set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
    endif()

    # The date runs of a program whose results can depend on the date.
    if(NOT T_CLOCK AND T_NAME IN_LIST VOREN_DATE_PROGRAMS AND VOREN_FAKETIME)
        list(PREPEND T_LABELS dates)
        voren_run_options(options)
        if(T_ARGUMENTS)
            list(APPEND options ARGUMENTS ${T_ARGUMENTS})
        endif()
        foreach(date IN LISTS VOREN_DATE_RUNS)
            string(REPLACE " " "T" stamp "${date}")
            voren_add_test_run(NAME "${T_NAME}@${stamp}" PROGRAM ${T_PROGRAM} CLOCK "${date}" ENVIRONMENT ${T_ENVIRONMENT}
                "VOREN_TEST_ARTIFACTS=${CMAKE_BINARY_DIR}/test-dates/${stamp}/artifacts" ${options})
        endforeach()
    endif()
endfunction()
