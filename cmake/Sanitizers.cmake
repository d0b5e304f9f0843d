# VOREN_SANITIZE=ON builds everything (client, helpers, tools, our libobs module, tests) with
# AddressSanitizer and UndefinedBehaviorSanitizer. Every report ends the process: undefined
# behaviour does not recover, and the executables carry run-time defaults (see
# sanitizer-options.c) so a run without any environment behaves the same.
option(VOREN_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(VOREN_SANITIZE)
    # -O1 as the sanitizers' authors advise: reports stay exact and the tree compiles much faster than at -O2.
    set(sanitize_flags -O1 -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_compile_options(${sanitize_flags})
    add_link_options(-fsanitize=address,undefined)

    add_library(voren_sanitizer_options OBJECT ${CMAKE_CURRENT_LIST_DIR}/sanitizer-options.c)
    # Only executables carry the defaults; the run-time library looks them up in the program.
    link_libraries("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:voren_sanitizer_options>")
endif()
