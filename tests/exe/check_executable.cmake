cmake_minimum_required(VERSION 3.25)
# Fails unless the executable EXE is a GUI program (a console one with
# -DCONSOLE=ON) that imports only DLLs every Windows has, so that it runs alone
# with no runtime DLL beside it, and, as a GUI program, is large-address-aware
# and carries no iostreams (their type names survive stripping).
#   cmake -DOBJDUMP=... -DEXE=... [-DCONSOLE=ON] -P check_executable.cmake
set(system_dlls ADVAPI32.DLL BCRYPT.DLL COMCTL32.DLL GDI32.DLL KERNEL32.DLL MSVCRT.DLL NTDLL.DLL SHELL32.DLL
    USER32.DLL WININET.DLL)

execute_process(COMMAND ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE headers RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} cannot read ${EXE}")
endif()
if(CONSOLE)
    if(NOT headers MATCHES "Subsystem[ \t]+00000003")
        message(FATAL_ERROR "${EXE} is not a Windows console program")
    endif()
elseif(NOT headers MATCHES "Subsystem[ \t]+00000002")
    message(FATAL_ERROR "${EXE} is not a Windows GUI program")
endif()
# A 32-bit program that is not large-address-aware gets 2 GiB of address
# space even on 64-bit Windows, too little for a large file's body and views.
if(NOT CONSOLE AND NOT headers MATCHES "large address aware")
    message(FATAL_ERROR "${EXE} is not large-address-aware")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
if(NOT imports)
    message(FATAL_ERROR "no imports found in ${EXE}")
endif()
foreach(line IN LISTS imports)
    string(REPLACE "DLL Name: " "" dll "${line}")
    string(STRIP "${dll}" dll)
    string(TOUPPER "${dll}" dll)
    list(APPEND found ${dll})
    if(NOT dll IN_LIST system_dlls)
        message(FATAL_ERROR "${EXE} imports ${dll}, which is not part of Windows")
    endif()
endforeach()
message(STATUS "imports: ${found}")

file(STRINGS ${EXE} iostreams REGEX "ios_base")
if(iostreams AND NOT CONSOLE)
    message(FATAL_ERROR "${EXE} carries iostreams")
endif()
