# VOREN_SANITIZE=ON builds everything (client, helpers, tools, our libobs module, tests) with
# AddressSanitizer and UndefinedBehaviorSanitizer. Every report ends the process: undefined
# behaviour does not recover, and the executables carry run-time defaults (see
# sanitizer-options.c) so a run without any environment behaves the same.
# VOREN_TSAN=ON builds with ThreadSanitizer instead (the two cannot share a process); only our own
# code is instrumented, so what Qt, libobs and Mesa do between their own threads stays unseen, and
# the run-time defaults in tsan-options.c say how the rest is read; tsan-memory.c lets our own memory
# copies be seen all the same.
option(VOREN_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(VOREN_TSAN "Build with ThreadSanitizer" OFF)

if(VOREN_SANITIZE AND VOREN_TSAN)
    message(FATAL_ERROR "VOREN_SANITIZE and VOREN_TSAN need build folders of their own")
endif()

if(VOREN_SANITIZE)
    # -O1 as the sanitizers' authors advise: reports stay exact and the tree compiles much faster than at -O2.
    set(sanitize_flags -O1 -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_compile_options(${sanitize_flags})
    add_link_options(-fsanitize=address,undefined)

    add_library(voren_sanitizer_options OBJECT ${CMAKE_CURRENT_LIST_DIR}/sanitizer-options.c)
    # Only executables carry the defaults; the run-time library looks them up in the program.
    link_libraries("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:voren_sanitizer_options>")
elseif(VOREN_TSAN)
    add_compile_options(-O1 -fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)

    # tsan-qt.cpp: Qt's locks, told to the run-time (see there).
    add_library(voren_sanitizer_options OBJECT ${CMAKE_CURRENT_LIST_DIR}/tsan-options.c ${CMAKE_CURRENT_LIST_DIR}/tsan-qt.cpp)
    target_link_libraries(voren_sanitizer_options PRIVATE Qt5::Core)
    link_libraries("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:voren_sanitizer_options>" ${CMAKE_DL_LIBS})

    # tsan-memory.c: our own memcpy, memmove and memset calls, checked (see there). Every linked module
    # carries its own copy of the wrappers.
    add_link_options(-Wl,--wrap=memcpy -Wl,--wrap=memmove -Wl,--wrap=memset)
    add_library(voren_tsan_memory OBJECT ${CMAKE_CURRENT_LIST_DIR}/tsan-memory.c)
    set_target_properties(voren_tsan_memory PROPERTIES POSITION_INDEPENDENT_CODE ON)
    set(linked_type "$<TARGET_PROPERTY:TYPE>")
    link_libraries("$<$<OR:$<STREQUAL:${linked_type},EXECUTABLE>,$<STREQUAL:${linked_type},SHARED_LIBRARY>,$<STREQUAL:${linked_type},MODULE_LIBRARY>>:voren_tsan_memory>")
endif()
