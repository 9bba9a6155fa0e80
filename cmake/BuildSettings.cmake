# The build settings of the launcher. They are compiled in through one generated header,
# <orlumo/buildconfig.h>; there is no configuration file at run time.
#
# On Linux the defaults point at the demo depot of tools/: its address, its own CA and a
# catalogue signing key made for it here at configure time (no private key is committed).

set(ORLUMO_DEMO_DIR "${CMAKE_BINARY_DIR}/demo-depot" CACHE INTERNAL "")
include(${CMAKE_CURRENT_LIST_DIR}/DemoKeys.cmake)

set(ORLUMO_WEBSITE_HOST "127.0.0.1:18443" CACHE STRING
    "Host (and optional :port) of the maker's web site")
set(ORLUMO_SUPPORT_REQUEST_URL "https://${ORLUMO_WEBSITE_HOST}/support/request" CACHE STRING
    "Support request form")
set(ORLUMO_SUPPORT_EMAIL "support@orlumo.invalid" CACHE STRING "Support e-mail address")
set(ORLUMO_CRASH_REPORT_DSN "" CACHE STRING "Crash-reporting project address (empty: off)")
set(ORLUMO_CATALOG_PUBLIC_KEY_FILE "${ORLUMO_DEMO_DIR}/catalog_public.pem" CACHE FILEPATH
    "PEM file of the 2048-bit RSA public key that signs the local catalogue copy")
# On macOS the launcher runs the system's own tools and reads the system's own files (the
# installed apps); elsewhere the simulated Mac of tools/: its tools in the build folder, its
# files in each user's home ("~/" is the home at run time).
if(APPLE)
  set(orlumo_default_tool_root "")
  set(orlumo_default_file_root "")
else()
  set(orlumo_default_tool_root "${CMAKE_BINARY_DIR}/tools/macos-root")
  set(orlumo_default_file_root "~/.orlumo-demo-machine/root")
endif()
set(ORLUMO_TOOL_ROOT "${orlumo_default_tool_root}" CACHE PATH
    "Prefix of every system tool path (empty on macOS)")
set(ORLUMO_FILE_ROOT "${orlumo_default_file_root}" CACHE STRING
    "Prefix of the Mac's file paths, a leading ~/ for the user's home (empty on macOS)")
set(ORLUMO_MAX_PACKAGE_BYTES "8589934592" CACHE STRING
    "Largest package the downloader accepts, in bytes, with or without an announced length")
set(ORLUMO_PACKAGE_SIGNER "" CACHE STRING
    "Developer ID team whose Installer signature the administrator command requires (empty: none)")
option(ORLUMO_ALLOW_UNSIGNED_PACKAGES
       "Let a macOS Release install packages without checking their Installer signature" OFF)
# The helper daemon runs as root on macOS; the demo depot's stand-in runs as whoever builds.
if(APPLE)
  set(orlumo_default_daemon_uid 0)
else()
  execute_process(COMMAND id -u OUTPUT_VARIABLE orlumo_default_daemon_uid
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
set(ORLUMO_HELPER_DAEMON_UID "${orlumo_default_daemon_uid}" CACHE STRING
    "User id the process on the helper daemon's port must run as (0: root)")
set(ORLUMO_EXTRA_CA_FILE "${ORLUMO_DEMO_DIR}/ca.pem" CACHE FILEPATH
    "PEM bundle trusted in addition to the system's roots")

include(${CMAKE_CURRENT_LIST_DIR}/ReleaseSettings.cmake)
orlumo_check_release_settings()

if(NOT ORLUMO_MAX_PACKAGE_BYTES MATCHES "^[1-9][0-9]*$")
  message(FATAL_ERROR "ORLUMO_MAX_PACKAGE_BYTES: not a positive number of bytes: ${ORLUMO_MAX_PACKAGE_BYTES}")
endif()
if(NOT ORLUMO_HELPER_DAEMON_UID MATCHES "^[0-9]+$")
  message(FATAL_ERROR "ORLUMO_HELPER_DAEMON_UID: not a user id: ${ORLUMO_HELPER_DAEMON_UID}")
endif()
# A team identifier is ten capital letters and digits; it goes into the administrator command.
if(NOT ORLUMO_PACKAGE_SIGNER STREQUAL "" AND NOT ORLUMO_PACKAGE_SIGNER MATCHES "^[A-Z0-9]+$")
  message(FATAL_ERROR "ORLUMO_PACKAGE_SIGNER: not a team identifier: ${ORLUMO_PACKAGE_SIGNER}")
endif()
if(NOT EXISTS "${ORLUMO_CATALOG_PUBLIC_KEY_FILE}")
  message(FATAL_ERROR "ORLUMO_CATALOG_PUBLIC_KEY_FILE: no such file: ${ORLUMO_CATALOG_PUBLIC_KEY_FILE}")
endif()
file(READ "${ORLUMO_CATALOG_PUBLIC_KEY_FILE}" ORLUMO_CATALOG_PUBLIC_KEY_PEM)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${ORLUMO_CATALOG_PUBLIC_KEY_FILE}")

configure_file(${CMAKE_SOURCE_DIR}/config/buildconfig.h.in
               ${CMAKE_BINARY_DIR}/generated/orlumo/buildconfig.h @ONLY)
