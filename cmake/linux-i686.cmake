# The portable core as 32-bit x86 code with the shipped build's code
# generation, so that every machine runs its unit tests as the shipped build
# computes: natively where the kernel runs 32-bit programs, under qemu-user's
# i386 emulator elsewhere. Static, so that the emulator needs no 32-bit libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
# File sizes and offsets in 64 bits, as Windows' file functions take them.
set(CMAKE_C_FLAGS_INIT "-m32 -D_FILE_OFFSET_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "-m32 -D_FILE_OFFSET_BITS=64")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32 -static")
include(${CMAKE_CURRENT_LIST_DIR}/i686-codegen.cmake)

execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/../scripts/runs-32bit.sh
    RESULT_VARIABLE runs_32bit)
if(NOT runs_32bit EQUAL 0)
    find_program(UPGRADE_QEMU_I386 NAMES qemu-i386 qemu-i386-static REQUIRED)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${UPGRADE_QEMU_I386})
endif()
