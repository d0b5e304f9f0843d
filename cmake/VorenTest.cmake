# voren_add_test(NAME <name> SOURCES ... LIBS ... [LABELS ...] [DISPLAY [SCREEN WxH]] [ENGINE] [OFFICE]
#                [TIMEOUT s] [NO_RUN])
# voren_add_test_run(NAME <test name> PROGRAM <target> [DISPLAY [SCREEN WxH]] [ENGINE] [OFFICE]
#                    [ENVIRONMENT k=v ...] [TIMEOUT s] [LABELS ...])
# One QtTest executable per unit. Tests that put windows on the screen run on an X server of their
# own, so screenshots and typed keys never meet another test's window. Each takes one of the
# "displays" slots of ctest's resource file (scripts/test.sh writes it), which keeps the machine
# from being swamped with programs that render in software.
# ENGINE marks a program that runs libobs (itself or through the client it starts): each takes one of
# the "engines" slots. libobs renders and mixes at full rate on threads of its own, and too many such
# programs at once starve one another's graphics threads, in the sanitizer build above all.
# OFFICE marks a program that converts presentations through the office program: one such program
# runs at a time. Each starts an office of its own, and four at once on two busy cores took one
# conversion past the converter's own time limit.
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

function(voren_add_test)
    cmake_parse_arguments(T "DISPLAY;ENGINE;OFFICE;NO_RUN" "NAME;TIMEOUT;SCREEN" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE voren_test_common voren_windowwait ${T_LIBS})
    if(TARGET voren_test_pch)
        target_precompile_headers(${T_NAME} REUSE_FROM voren_test_pch)
    endif()
    if(T_NO_RUN)
        return()
    endif()
    set(run_options)
    foreach(option DISPLAY ENGINE OFFICE)
        if(T_${option})
            list(APPEND run_options ${option})
        endif()
    endforeach()
    foreach(option TIMEOUT SCREEN)
        if(T_${option})
            list(APPEND run_options ${option} ${T_${option}})
        endif()
    endforeach()
    if(T_LABELS)
        list(APPEND run_options LABELS ${T_LABELS})
    endif()
    voren_add_test_run(NAME ${T_NAME} PROGRAM ${T_NAME} ${run_options})
endfunction()

function(voren_add_test_run)
    cmake_parse_arguments(T "DISPLAY;ENGINE;OFFICE" "NAME;PROGRAM;TIMEOUT;SCREEN" "LABELS;ENVIRONMENT" ${ARGN})
    set(exit_status ${CMAKE_SOURCE_DIR}/tests/support/exit-status.sh)
    if(T_DISPLAY)
        set(screen)
        if(T_SCREEN)
            set(screen --screen ${T_SCREEN})
        endif()
        add_test(NAME ${T_NAME} COMMAND ${CMAKE_SOURCE_DIR}/tests/support/own-display.sh ${screen} ${exit_status}
                 $<TARGET_FILE:${T_PROGRAM}>)
    else()
        add_test(NAME ${T_NAME} COMMAND ${exit_status} $<TARGET_FILE:${T_PROGRAM}>)
    endif()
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
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${environment}")
    set(slots)
    if(T_DISPLAY)
        list(APPEND slots displays:1)
    endif()
    if(T_ENGINE)
        list(APPEND slots engines:1)
    endif()
    if(slots)
        # One group holding both kinds: the program needs its display and its engine slot at once.
        string(REPLACE ";" "," slots "${slots}")
        set_tests_properties(${T_NAME} PROPERTIES RESOURCE_GROUPS "${slots}")
    endif()
    if(T_OFFICE)
        set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK office)
    endif()
    if(T_LABELS)
        set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
    endif()
endfunction()
