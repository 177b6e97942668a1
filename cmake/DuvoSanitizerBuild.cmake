# Compile settings of the sanitizer builds (-DDUVO_SANITIZE=ON, -DDUVO_TSAN=ON) that keep them short to
# compile; each says what it gives up. Included by the top-level CMakeLists.txt after every target is
# defined.
#
# - The framework's modules (compiled into `Product`) are third-party code whose own undefined behaviour we
#   neither look for nor fix. Where this build compiles them (see DUVO_FRAMEWORK_OBJECTS_FROM below for
#   where it does not), under AddressSanitizer they keep the address checks (an overrun of ours that
#   happens inside a framework call, a use after free of a framework object, still stops the test) but
#   leave out the UndefinedBehaviorSanitizer checks, which took the better part of their compile time.
#   They keep the build's optimisation, so the editor tests (most of their time is the framework's
#   drawing) run no slower. Under ThreadSanitizer they stay instrumented (a race needs both sides seen) and
#   compile at -O1, in three fifths of the time: the few editor tests that run there wait on other threads
#   far more than they draw. In both sanitizer builds they carry no debug lines: reports still name the
#   framework's functions.
# - The test programs' own sources (at -O1 here, tests/CMakeLists.txt) leave out the
#   UndefinedBehaviorSanitizer checks under AddressSanitizer, which doubled their compile time: the undefined
#   behaviour we look for is in the code under test, which keeps them, and the address checks stay on both
#   sides.
# - The convolution kernels (core/FirKernels.cpp) leave out the UndefinedBehaviorSanitizer checks under
#   AddressSanitizer: in plain float arithmetic over bounded indices those checks find nothing, yet they kept
#   the loops from being vectorised and made the kernels, most of a 7.1.4 engine test's time, twice as
#   slow. The kernels keep the address checks, which catch a partition reading past its spectra.

# Sets <variable> to the folder of the framework's modules, as the plug-in folder found it.
function(duvo_framework_modules_directory variable)
    get_target_property(plugin_directory Product SOURCE_DIR)
    get_directory_property(directory DIRECTORY ${plugin_directory} DEFINITION JUCE_MODULES_DIR)
    set(${variable} ${directory} PARENT_SCOPE)
endfunction()

# The framework's module sources that `Product` and the bundle compile.
function(duvo_sanitizer_framework_options)
    if(NOT TARGET Product)
        return()
    endif()
    duvo_framework_modules_directory(modules_directory)
    # The patched VST3 client (plugin/CMakeLists.txt) lives in the build folder and keeps every check.
    file(GLOB module_sources "${modules_directory}/*/*.cpp")
    if(DUVO_SANITIZE)
        set(options -g0 -fno-sanitize=undefined)
    else()
        set(options -g0 -O1)
    endif()
    set_source_files_properties(${module_sources} TARGET_DIRECTORY Product PROPERTIES COMPILE_OPTIONS
                                "${options}")
endfunction()

# Every program the tests run (tests/CMakeLists.txt lists them).
function(duvo_sanitizer_test_options)
    if(NOT DUVO_SANITIZE)
        return()
    endif()
    get_property(programs GLOBAL PROPERTY DUVO_TEST_PROGRAMS)
    foreach(program IN LISTS programs)
        if(TARGET ${program})
            target_compile_options(${program} PRIVATE -fno-sanitize=undefined)
        endif()
    endforeach()
endfunction()

function(duvo_sanitizer_kernel_options)
    if(DUVO_SANITIZE)
        set_source_files_properties(${PROJECT_SOURCE_DIR}/core/FirKernels.cpp TARGET_DIRECTORY duvo_core
                                    PROPERTIES COMPILE_OPTIONS -fno-sanitize=undefined)
    endif()
endfunction()

# -DDUVO_FRAMEWORK_OBJECTS_FROM=<release build folder>: under AddressSanitizer and in the fuzz build, `Product`
# takes the framework's module objects that the release build compiled instead of compiling them again (the
# framework was a fifth of a sanitizer build's compile time; tools/run-tests.sh builds this way). What is
# given up: overruns made by the framework's own code (a buffer of ours too short for what a framework call
# writes) are found only where the framework copies with the C library, which AddressSanitizer intercepts.
# What stays: every check in our code, which makes the calls and owns the buffers; the heap checks on every
# block the framework allocates or frees (the sanitizer's allocator replaces the process's); the patched
# VST3 client, compiled with the bundle. The definitions match: release and sanitizer builds both compile
# with NDEBUG and the same framework settings. ThreadSanitizer cannot take them: it must see both sides of
# every synchronisation, the framework's atomics included.
set(DUVO_FRAMEWORK_OBJECTS_FROM "" CACHE PATH
    "A release build folder whose framework objects an AddressSanitizer or fuzz build links instead of compiling")

function(duvo_reuse_framework_objects from)
    if(DUVO_TSAN)
        message(FATAL_ERROR "DUVO_FRAMEWORK_OBJECTS_FROM: a ThreadSanitizer build compiles the framework itself")
    endif()
    duvo_framework_modules_directory(modules_directory)
    set(object_folder "${from}/plugin/CMakeFiles/Product.dir")
    file(GLOB objects "${object_folder}${modules_directory}/*/*.cpp.o")
    if(NOT objects)
        message(FATAL_ERROR "DUVO_FRAMEWORK_OBJECTS_FROM: no framework objects under ${object_folder} "
                            "(build `Product` there first)")
    endif()
    foreach(object IN LISTS objects)
        # <object folder>/usr/share/juce/modules/juce_core/juce_core.cpp.o -> /usr/share/juce/modules/...cpp
        string(REPLACE "${object_folder}" "" source "${object}")
        string(REGEX REPLACE "\\.o$" "" source "${source}")
        if(NOT EXISTS "${source}")
            message(FATAL_ERROR "DUVO_FRAMEWORK_OBJECTS_FROM: ${object} matches no framework source")
        endif()
        set_source_files_properties("${source}" TARGET_DIRECTORY Product PROPERTIES HEADER_FILE_ONLY ON)
        target_sources(Product PRIVATE "${object}")
    endforeach()
endfunction()

if(DUVO_SANITIZE OR DUVO_TSAN)
    duvo_sanitizer_framework_options()
    duvo_sanitizer_test_options()
    duvo_sanitizer_kernel_options()
endif()
if(DUVO_FRAMEWORK_OBJECTS_FROM AND TARGET Product)
    duvo_reuse_framework_objects("${DUVO_FRAMEWORK_OBJECTS_FROM}")
endif()
