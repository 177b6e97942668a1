# The code folders are layers; each builds as its own target and may include only itself and the layers
# below it, in this order:
set(DUVO_LAYERS core reverb presets ui editor plugin)
#
# Includes name a layer's folder ("core/Signal.h"), so the project folder as an include path would show every
# layer to everyone. Instead each layer gets an include root of its own in the build folder that holds links
# to its own folder and the folders below it, nothing else: an include of a higher layer fails to compile
# ("fatal error: plugin/X.h: No such file or directory"), naming the file and line.

# duvo_layer_include_root(<layer> <variable>): makes the include root of the layer and stores its path.
function(duvo_layer_include_root layer variable)
    list(FIND DUVO_LAYERS ${layer} position)
    if(position EQUAL -1)
        message(FATAL_ERROR "Unknown layer '${layer}' (layers: ${DUVO_LAYERS})")
    endif()
    set(root ${CMAKE_BINARY_DIR}/layer-includes/${layer})
    file(REMOVE_RECURSE ${root})
    file(MAKE_DIRECTORY ${root})
    foreach(index RANGE ${position})
        list(GET DUVO_LAYERS ${index} visible)
        file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${visible} ${root}/${visible} SYMBOLIC)
    endforeach()
    set(${variable} ${root} PARENT_SCOPE)
endfunction()

# duvo_add_juce_layer(<target> <layer> <source globs...>): an object library of a layer above the engine,
# compiled against the framework's headers and with exactly the definitions and options the framework itself
# is compiled with in `Product`, but without the framework's code: that is compiled once, in `Product`, which
# also takes these objects (plugin/CMakeLists.txt).
function(duvo_add_juce_layer target layer)
    file(GLOB sources CONFIGURE_DEPENDS ${ARGN})
    add_library(${target} OBJECT ${sources})
    duvo_layer_include_root(${layer} root)
    target_include_directories(${target} PUBLIC ${root})
    target_link_libraries(${target} PRIVATE duvo_juce_interface duvo_warnings)
    duvo_unity_build(${target})
endfunction()
