# -DDUVO_UNITY_BUILD=ON compiles every layer and the test programs as unity builds: each batch of sources is
# one compiler run, so the framework's and the test framework's headers are read once a batch instead of once
# a file. A clean build takes far less time (tools/run-tests.sh builds this way);
# an incremental one recompiles the whole batch of a changed file, so it is off by default.
#
# Sources of one batch share one translation unit: names at file scope (in unnamed namespaces too) must not
# clash between files of one target, and a macro a file defines ends with it (#undef). Test files keep their
# helpers in a namespace named after the file. Sources with compile options of their own stay out of the
# batches (CMake's rule).
option(DUVO_UNITY_BUILD "Compile the layers and the test programs as unity builds" OFF)

# duvo_unity_build(<target> [<source kept out of the batches>...])
function(duvo_unity_build target)
    if(NOT DUVO_UNITY_BUILD)
        return()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    if(ARGN)
        set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
endfunction()
