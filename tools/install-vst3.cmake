# Copies a built VST3 bundle into the ~/.vst3 folder of the user who runs it, where VST3 hosts on Linux
# (and duvo-host) look for plug-ins. HOME is read when this runs, not when the build folder was configured,
# so one build folder installs for whoever builds the target.
#
#   cmake -DBUNDLE=<path of the built .vst3 folder> -P tools/install-vst3.cmake
if(NOT DEFINED BUNDLE OR NOT IS_DIRECTORY "${BUNDLE}")
    message(FATAL_ERROR "No built plug-in bundle at \"${BUNDLE}\"")
endif()
file(REAL_PATH "${BUNDLE}" bundle)
set(home "$ENV{HOME}")
if(home STREQUAL "")
    message(FATAL_ERROR "HOME is not set: there is no ~/.vst3 to install the plug-in into")
endif()

get_filename_component(bundle_name "${bundle}" NAME)
set(folder "${home}/.vst3")
file(MAKE_DIRECTORY "${folder}")
file(REMOVE_RECURSE "${folder}/${bundle_name}")
file(COPY "${bundle}" DESTINATION "${folder}")
message(STATUS "Installed ${bundle_name} into ${folder}")
