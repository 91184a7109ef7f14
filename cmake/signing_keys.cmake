# upgrade_add_signing_keys(TARGET PEM_FILE): a library defining
# kBuiltInSigningKeys as the text of PEM_FILE, one or more PEM public keys, or
# as empty text when PEM_FILE is empty. The keys become a constant in a
# generated source on every platform, so Windows and Linux read them alike and
# no resource lookup can fail at start.
#
# Every key is checked first (upgrade_check_signing_keys): one block the
# upgrader cannot use would make it refuse every update.ini, also those signed
# with a good key, which is easy to do by accident while rotating keys.
# `cmake -DPEM=FILE -P cmake/signing_keys.cmake` checks FILE as the build does.

set(_upgrade_base64_digits "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
set(_upgrade_hex_digits "0123456789abcdef")
# A P-256 SubjectPublicKeyInfo up to its point: id-ecPublicKey, prime256v1, a
# bit string of 66 bytes, an uncompressed point. The point's 64 bytes follow.
set(_upgrade_p256_info "3059301306072a8648ce3d020106082a8648ce3d03010703420004")
set(_upgrade_ec_info "30..30..06072a8648ce3d0201")

find_program(UPGRADE_OPENSSL openssl)

# The bytes of `text`, strict base64 as the upgrader reads it (line ends may
# stand between the digits, '=' only pads the end), as lowercase hex in `out`;
# "" when it is not.
function(_upgrade_base64_to_hex text out)
    set(${out} "" PARENT_SCOPE)
    string(REGEX REPLACE "[\r\n]" "" text "${text}")
    string(LENGTH "${text}" length)
    math(EXPR partial "${length} % 4")
    if(length EQUAL 0 OR NOT partial EQUAL 0 OR NOT text MATCHES "^[A-Za-z0-9+/]*=?=?$")
        return()
    endif()
    string(REGEX REPLACE "=+$" "" text "${text}")
    string(LENGTH "${text}" length)
    math(EXPR last "${length} - 1")
    set(hex "")
    set(bits 0)
    set(bit_count 0)
    foreach(i RANGE ${last})
        string(SUBSTRING "${text}" ${i} 1 digit)
        string(FIND "${_upgrade_base64_digits}" "${digit}" value)
        math(EXPR bits "(${bits} << 6) | ${value}")
        math(EXPR bit_count "${bit_count} + 6")
        if(bit_count GREATER_EQUAL 8)
            math(EXPR bit_count "${bit_count} - 8")
            math(EXPR high "(${bits} >> (${bit_count} + 4)) & 15")
            math(EXPR low "(${bits} >> ${bit_count}) & 15")
            math(EXPR bits "${bits} & ((1 << ${bit_count}) - 1)")
            string(SUBSTRING "${_upgrade_hex_digits}" ${high} 1 high)
            string(SUBSTRING "${_upgrade_hex_digits}" ${low} 1 low)
            string(APPEND hex "${high}${low}")
        endif()
    endforeach()
    if(bits EQUAL 0)
        set(${out} "${hex}" PARENT_SCOPE)
    endif()
endfunction()

# Why the base64 `body` of a PUBLIC KEY block is no key the upgrader can use,
# in `out`; "" when it is one.
function(_upgrade_public_key_fault body out)
    _upgrade_base64_to_hex("${body}" der)
    string(LENGTH "${der}" length)
    string(FIND "${der}" "${_upgrade_p256_info}" at)
    if(der STREQUAL "")
        set(fault "is not well-formed base64: the block is damaged")
    elseif(at EQUAL 0 AND length EQUAL 182)
        set(fault "")
    elseif(der MATCHES "^${_upgrade_ec_info}06082a8648ce3d030107")
        set(fault "is not the length of a P-256 key: the block is damaged")
    elseif(der MATCHES "^${_upgrade_ec_info}")
        set(fault "is an EC key on another curve than P-256")
    else()
        set(fault "is not an EC key (SubjectPublicKeyInfo): an RSA key or another kind")
    endif()
    # Only the library knows whether the point lies on the curve.
    if(fault STREQUAL "" AND UPGRADE_OPENSSL)
        set(file "${CMAKE_CURRENT_BINARY_DIR}/upgrade-key-check.pem")
        file(WRITE "${file}" "-----BEGIN PUBLIC KEY-----${body}-----END PUBLIC KEY-----\n")
        execute_process(COMMAND "${UPGRADE_OPENSSL}" pkey -pubin -in "${file}" -noout
            RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
        file(REMOVE "${file}")
        if(NOT result EQUAL 0)
            set(fault "holds a point that is not on the curve P-256: the block is damaged")
        endif()
    endif()
    set(${out} "${fault}" PARENT_SCOPE)
endfunction()

# Stops the build unless every BEGIN PUBLIC KEY block of `pem` is a P-256 key
# the upgrader can use, naming the first that is not.
function(upgrade_check_signing_keys pem)
    if(NOT EXISTS "${pem}" OR IS_DIRECTORY "${pem}")
        message(FATAL_ERROR "Signing keys: no file ${pem}")
    endif()
    file(READ "${pem}" text)
    set(begin "-----BEGIN PUBLIC KEY-----")
    set(end "-----END PUBLIC KEY-----")
    string(FIND "${text}" "PRIVATE KEY" private_at)
    string(FIND "${text}" "${begin}" at)
    if(at LESS 0 OR private_at GREATER_EQUAL 0)
        message(FATAL_ERROR
            "Signing keys: ${pem} must hold PEM public keys (BEGIN PUBLIC KEY) and no private key")
    endif()
    set(consumed 0)
    set(block 0)
    while(at GREATER_EQUAL 0)
        math(EXPR block "${block} + 1")
        math(EXPR at "${consumed} + ${at}")
        string(SUBSTRING "${text}" 0 ${at} before)
        string(REGEX MATCHALL "\n" line_ends "${before}")
        list(LENGTH line_ends line)
        math(EXPR line "${line} + 1")
        string(LENGTH "${begin}" skip)
        math(EXPR consumed "${at} + ${skip}")
        string(SUBSTRING "${text}" ${consumed} -1 rest)
        string(FIND "${rest}" "${end}" end_at)
        set(where "Signing keys: ${pem}: key ${block} (line ${line})")
        if(end_at LESS 0)
            message(FATAL_ERROR "${where} has no END PUBLIC KEY line")
        endif()
        string(SUBSTRING "${rest}" 0 ${end_at} body)
        _upgrade_public_key_fault("${body}" fault)
        if(NOT fault STREQUAL "")
            message(FATAL_ERROR "${where} ${fault}. "
                "One key the upgrader cannot use makes it refuse every update.ini.")
        endif()
        string(LENGTH "${end}" skip)
        math(EXPR consumed "${consumed} + ${end_at} + ${skip}")
        string(SUBSTRING "${text}" ${consumed} -1 rest)
        string(FIND "${rest}" "${begin}" at)
    endwhile()
    if(NOT UPGRADE_OPENSSL)
        message(STATUS "Signing keys: no openssl here to check that each point lies on the curve")
    endif()
endfunction()

function(upgrade_add_signing_keys target pem)
    set(text "")
    if(pem)
        upgrade_check_signing_keys("${pem}")
        file(READ "${pem}" text)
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

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    upgrade_check_signing_keys("${PEM}")
endif()
