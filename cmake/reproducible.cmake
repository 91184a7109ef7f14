# The shipped programs come out byte for byte the same from the same commit,
# whatever folder and whenever they are built, so that anyone can rebuild a
# release and compare it with ours (scripts/release.sh --verify). Only Release
# builds: a debugger wants the real source paths.
#
# No build path in the objects (__FILE__, debug information): the source folder
# becomes relative, the build folder "build/". The later map wins, and the build
# folder usually lies inside the source folder.
add_compile_options(
    "$<$<AND:$<CONFIG:Release>,$<COMPILE_LANGUAGE:C,CXX>>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=>"
    "$<$<AND:$<CONFIG:Release>,$<COMPILE_LANGUAGE:C,CXX>>:-ffile-prefix-map=${PROJECT_BINARY_DIR}/=build/>")
if(WIN32)
    # The PE linker otherwise writes the time of linking into the file header.
    add_link_options($<$<CONFIG:Release>:-Wl,--no-insert-timestamp>)
endif()
