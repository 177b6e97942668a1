# Compile settings of the sanitizer builds (-DDUVO_SANITIZE=ON, -DDUVO_TSAN=ON) that keep them short to
# compile without taking anything from what they check. Included by the top-level CMakeLists.txt after every
# target is defined.
#
# - The framework's modules (compiled into `Product`) are third-party code whose own undefined behaviour we
#   neither look for nor fix. Under AddressSanitizer they keep the address checks (an overrun of ours that
#   happens inside a framework call, a use after free of a framework object, still stops the test) but
#   leave out the UndefinedBehaviorSanitizer checks, which took the better part of their compile time.
#   They keep the build's optimisation, so the editor tests (most of their time is the framework's
#   drawing) run no slower. In both sanitizer builds they carry no debug lines: reports still name the
#   framework's functions, and under ThreadSanitizer they stay instrumented (a race needs both sides seen).
# - The test programs' own sources compile at -O1: the code under test (core, engine, plug-in) keeps the
#   build's -O2, so the engine runs as fast as before; the tests' own code is mostly set-up and checks,
#   and it is as checked at -O1 as at -O2.

# The framework's module sources that `Product` and the bundle compile.
function(duvo_sanitizer_framework_options)
    if(NOT TARGET Product)
        return()
    endif()
    get_target_property(plugin_directory Product SOURCE_DIR)
    get_directory_property(modules_directory DIRECTORY ${plugin_directory} DEFINITION JUCE_MODULES_DIR)
    # The patched VST3 client (plugin/CMakeLists.txt) lives in the build folder and keeps every check.
    file(GLOB module_sources "${modules_directory}/*/*.cpp")
    if(DUVO_SANITIZE)
        set(options -g0 -fno-sanitize=undefined)
    else()
        set(options -g0)
    endif()
    set_source_files_properties(${module_sources} TARGET_DIRECTORY Product PROPERTIES COMPILE_OPTIONS
                                "${options}")
endfunction()

# Every program the tests run (tests/CMakeLists.txt lists them) compiles its own sources at -O1.
function(duvo_sanitizer_test_options)
    get_property(programs GLOBAL PROPERTY DUVO_TEST_PROGRAMS)
    foreach(program IN LISTS programs)
        if(TARGET ${program})
            target_compile_options(${program} PRIVATE -O1)
        endif()
    endforeach()
endfunction()

if(DUVO_SANITIZE OR DUVO_TSAN)
    duvo_sanitizer_framework_options()
    duvo_sanitizer_test_options()
endif()
