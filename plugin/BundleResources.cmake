# Folders copied into the VST3 bundle's Contents/Resources/. JUCE's CMake copies bundle resources only on
# macOS, so this step does it here.
#
# duvo_copy_into_bundle(<target> <source folder> <folder under Contents/Resources> <file glob>) makes the
# target <target> (part of the default build) that copies the source folder whenever one of its files
# changes, and repeats the copy whenever the bundle's binary is linked again (a rebuilt bundle gets them back).
# Call it after juce_add_plugin(Product ...).

function(duvo_copy_into_bundle target source destinationName pattern)
    file(GLOB_RECURSE files CONFIGURE_DEPENDS "${source}/${pattern}")
    # The bundle's Contents folder holds the binary's folder (x86_64-linux) and Resources.
    set(destination "$<TARGET_FILE_DIR:Product_VST3>/../Resources/${destinationName}")
    set(copy
        COMMAND "${CMAKE_COMMAND}" -E rm -rf "${destination}"
        COMMAND "${CMAKE_COMMAND}" -E copy_directory "${source}" "${destination}")
    set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${target}.stamp")
    add_custom_command(OUTPUT "${stamp}"
        ${copy}
        COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
        DEPENDS ${files}
        COMMENT "Copying ${destinationName} into the VST3 bundle"
        VERBATIM)
    # The destination's reference to the bundle's binary orders it after the bundle.
    add_custom_target(${target} ALL DEPENDS "${stamp}")
    # CMake accepts this step only in the folder that made the bundle's target.
    get_target_property(vst3SourceDir Product_VST3 SOURCE_DIR)
    if(vst3SourceDir STREQUAL CMAKE_CURRENT_SOURCE_DIR)
        add_custom_command(TARGET Product_VST3 POST_BUILD ${copy} VERBATIM)
    endif()
endfunction()
