# upgrade_add_signing_keys(TARGET PEM_FILE): a library defining
# kBuiltInSigningKeys as the text of PEM_FILE, one or more PEM public keys, or
# as empty text when PEM_FILE is empty. The keys become a constant in a
# generated source on every platform, so Windows and Linux read them alike and
# no resource lookup can fail at start.
function(upgrade_add_signing_keys target pem)
    set(text "")
    if(pem)
        if(NOT EXISTS "${pem}")
            message(FATAL_ERROR "Signing keys: no file ${pem}")
        endif()
        file(READ "${pem}" text)
        string(FIND "${text}" "-----BEGIN PUBLIC KEY-----" at)
        string(FIND "${text}" "PRIVATE KEY" private_at)
        if(at LESS 0 OR private_at GREATER_EQUAL 0)
            message(FATAL_ERROR
                "Signing keys: ${pem} must hold PEM public keys (BEGIN PUBLIC KEY) and no private key")
        endif()
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${pem}")
        string(REPLACE "\\" "\\\\" text "${text}")
        string(REPLACE "\"" "\\\"" text "${text}")
        string(REPLACE "\r" "" text "${text}")
        string(REPLACE "\n" "\\n\"\n    \"" text "${text}")
    endif()
    set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT
"// Generated from the build's signing keys file; do not edit.
#include \"download/signing_keys.h\"

extern const char kBuiltInSigningKeys[] =
    \"@text@\";
" @ONLY)
    add_library(${target} STATIC ${source})
endfunction()
