# The maker's APT repository: the Debian package adds it to the system's sources, so that `apt upgrade` brings new
# versions to every installed copy. Both settings empty (the default): the package adds no source and ships no key.
#
# Sets, for VeskPackaging.cmake: VESK_APT_KEYRING (the key's installed path, empty without a repository),
# VESK_APT_KEYRING_FILE (the key as the package ships it) and VESK_APT_ARCHITECTURE.
set(VESK_APT_REPOSITORY "" CACHE STRING
    "https address of the maker's APT repository, added by the Debian package (empty: no source added)")
set(VESK_APT_KEY "" CACHE FILEPATH
    "The maker's OpenPGP public key that signs the APT repository, armored or binary (empty: no source added)")

set(VESK_APT_KEYRING "")
set(VESK_APT_KEYRING_FILE "")
if(VESK_APT_REPOSITORY STREQUAL "" AND VESK_APT_KEY STREQUAL "")
  return()
endif()
if(VESK_APT_REPOSITORY STREQUAL "" OR VESK_APT_KEY STREQUAL "")
  message(FATAL_ERROR "VESK_APT_REPOSITORY and VESK_APT_KEY go together: a source needs the key that signs it, "
                      "and a key alone is of no use")
endif()
# A plain https address: credentials, queries, spaces or comment signs have no place in a source file that every
# user can read and that apt parses field by field.
if(NOT VESK_APT_REPOSITORY MATCHES
   "^https://[a-z0-9]([a-z0-9-]*[a-z0-9])?(\\.[a-z0-9]([a-z0-9-]*[a-z0-9])?)*(:[0-9]+)?(/[A-Za-z0-9._~-]+)*/?$")
  message(FATAL_ERROR "VESK_APT_REPOSITORY must be an https address with a lower-case host and a plain path "
                      "(no credentials, query or spaces), got '${VESK_APT_REPOSITORY}'")
endif()
if(NOT EXISTS "${VESK_APT_KEY}" OR IS_DIRECTORY "${VESK_APT_KEY}")
  message(FATAL_ERROR "VESK_APT_KEY: no key file at '${VESK_APT_KEY}'")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${VESK_APT_KEY}")

find_program(VESK_GPG gpg)
if(NOT VESK_GPG)
  message(FATAL_ERROR "VESK_APT_KEY needs gpg (Debian's gnupg) to check the key")
endif()
# gpg reads the key in a home of its own, never the builder's keys, and starts no agent.
set(gnupg_home ${PROJECT_BINARY_DIR}/apt-key-check)
file(REMOVE_RECURSE ${gnupg_home})
file(MAKE_DIRECTORY ${gnupg_home})
file(CHMOD ${gnupg_home} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
execute_process(COMMAND ${VESK_GPG} --homedir ${gnupg_home} --batch --no-autostart --with-colons --show-keys
                        "${VESK_APT_KEY}"
                RESULT_VARIABLE gpg_result OUTPUT_VARIABLE gpg_keys ERROR_VARIABLE gpg_error)
# The key is installed readable by everyone: a secret key given here by mistake must never reach a package.
if(gpg_keys MATCHES "(^|\n)(sec|ssb):")
  message(FATAL_ERROR "VESK_APT_KEY: '${VESK_APT_KEY}' holds a secret key; give the public key only "
                      "(gpg --export --armor <key>)")
endif()
if(NOT gpg_result EQUAL 0 OR NOT gpg_keys MATCHES "(^|\n)pub:")
  message(FATAL_ERROR "VESK_APT_KEY: '${VESK_APT_KEY}' holds no OpenPGP public key: ${gpg_error}")
endif()
# Upper-case S in the capabilities: the key as a whole can still sign (not expired, not revoked). A package whose
# key cannot sign would add a source that apt refuses on every update.
string(REGEX MATCHALL "(^|\n)pub:[^\n]*" primary_keys "${gpg_keys}")
set(can_sign FALSE)
foreach(primary_key IN LISTS primary_keys)
  string(REPLACE ":" ";" fields "${primary_key}")
  list(GET fields 11 capabilities)
  if(capabilities MATCHES "S")
    set(can_sign TRUE)
  endif()
endforeach()
if(NOT can_sign)
  message(FATAL_ERROR "VESK_APT_KEY: no key in '${VESK_APT_KEY}' can sign (expired or revoked?)")
endif()

# apt tells a keyring's form by its name: the package ships the keys in binary form as <package>-archive-keyring.gpg,
# exported from a keyring of their own whatever form they came in (armored, binary, several keys for a rotation).
set(VESK_APT_KEYRING /usr/share/keyrings/${VESK_PACKAGE_NAME}-archive-keyring.gpg)
set(VESK_APT_KEYRING_FILE ${PROJECT_BINARY_DIR}/packaging/${VESK_PACKAGE_NAME}-archive-keyring.gpg)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/packaging)
execute_process(COMMAND ${VESK_GPG} --homedir ${gnupg_home} --batch --no-autostart --import "${VESK_APT_KEY}"
                RESULT_VARIABLE gpg_result OUTPUT_QUIET ERROR_VARIABLE gpg_error)
if(gpg_result EQUAL 0)
  execute_process(COMMAND ${VESK_GPG} --homedir ${gnupg_home} --batch --no-autostart --export
                  OUTPUT_FILE ${VESK_APT_KEYRING_FILE} RESULT_VARIABLE gpg_result ERROR_VARIABLE gpg_error)
endif()
file(REMOVE_RECURSE ${gnupg_home})
if(NOT gpg_result EQUAL 0)
  message(FATAL_ERROR "VESK_APT_KEY: could not export the keys of '${VESK_APT_KEY}': ${gpg_error}")
endif()

# The source names the package's own architecture: apt then asks the repository for nothing else on systems with
# foreign architectures enabled.
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE VESK_APT_ARCHITECTURE
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE dpkg_result)
if(NOT dpkg_result EQUAL 0 OR VESK_APT_ARCHITECTURE STREQUAL "")
  message(FATAL_ERROR "VESK_APT_REPOSITORY needs dpkg to name the package's architecture")
endif()
