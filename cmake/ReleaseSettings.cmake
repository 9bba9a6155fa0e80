# A macOS Release build is what users get, so it must not carry the demo depot's settings: the
# loopback web site, the demo catalogue key and CA made in the build folder, or a tool root
# that would run stand-ins instead of the system's tools. The configure stops and names every
# setting still to fill in (the macos-release preset lists them all).
#
# ORLUMO_RELEASE_GUARD_EMULATE_APPLE applies the same check on another system, so that the
# tests here can show it refusing.

option(ORLUMO_RELEASE_GUARD_EMULATE_APPLE
       "Check the release settings as a macOS Release configure does (for the tests)" OFF)

# True when file names the demo file or a copy of it.
function(orlumo_is_demo_file out_var file demo_file)
  set(${out_var} FALSE PARENT_SCOPE)
  if(file STREQUAL "" OR NOT EXISTS "${demo_file}")
    return()
  endif()
  get_filename_component(real "${file}" REALPATH)
  get_filename_component(demo_real "${demo_file}" REALPATH)
  if(real STREQUAL demo_real)
    set(${out_var} TRUE PARENT_SCOPE)
  elseif(EXISTS "${file}" AND NOT IS_DIRECTORY "${file}")
    file(SHA256 "${file}" hash)
    file(SHA256 "${demo_file}" demo_hash)
    if(hash STREQUAL demo_hash)
      set(${out_var} TRUE PARENT_SCOPE)
    endif()
  endif()
endfunction()

# True when text names a loopback host ("127.x", "localhost", "[::1]"), with or without
# a scheme and a port.
function(orlumo_is_loopback out_var text)
  if(text MATCHES "^([a-zA-Z]+://)?(127\\.[0-9.]+|localhost|\\[::1\\])([:/]|$)")
    set(${out_var} TRUE PARENT_SCOPE)
  else()
    set(${out_var} FALSE PARENT_SCOPE)
  endif()
endfunction()

function(orlumo_check_release_settings)
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(NOT (APPLE OR ORLUMO_RELEASE_GUARD_EMULATE_APPLE))
    return()
  endif()
  # A multi-configuration generator (Xcode) may build Release from any configure.
  if(NOT (CMAKE_BUILD_TYPE STREQUAL "Release" OR multi_config))
    return()
  endif()

  set(problems "")
  orlumo_is_loopback(loopback "${ORLUMO_WEBSITE_HOST}")
  if(ORLUMO_WEBSITE_HOST STREQUAL "")
    list(APPEND problems "ORLUMO_WEBSITE_HOST is empty: give the maker's web site host")
  elseif(loopback)
    list(APPEND problems "ORLUMO_WEBSITE_HOST is the demo depot's loopback address ${ORLUMO_WEBSITE_HOST}")
  endif()

  orlumo_is_loopback(loopback "${ORLUMO_SUPPORT_REQUEST_URL}")
  if(ORLUMO_SUPPORT_REQUEST_URL STREQUAL "")
    list(APPEND problems "ORLUMO_SUPPORT_REQUEST_URL is empty: give the support request form's address")
  elseif(loopback)
    list(APPEND problems "ORLUMO_SUPPORT_REQUEST_URL points at the demo depot: ${ORLUMO_SUPPORT_REQUEST_URL}")
  endif()

  if(ORLUMO_SUPPORT_EMAIL STREQUAL "" OR ORLUMO_SUPPORT_EMAIL MATCHES "\\.invalid$")
    list(APPEND problems "ORLUMO_SUPPORT_EMAIL is the placeholder \"${ORLUMO_SUPPORT_EMAIL}\"")
  endif()

  orlumo_is_demo_file(demo "${ORLUMO_CATALOG_PUBLIC_KEY_FILE}" "${ORLUMO_DEMO_DIR}/catalog_public.pem")
  if(ORLUMO_CATALOG_PUBLIC_KEY_FILE STREQUAL "" OR NOT EXISTS "${ORLUMO_CATALOG_PUBLIC_KEY_FILE}")
    list(APPEND problems "ORLUMO_CATALOG_PUBLIC_KEY_FILE names no file: give the PEM of the catalogue signing key")
  elseif(demo)
    list(APPEND problems "ORLUMO_CATALOG_PUBLIC_KEY_FILE is the demo depot's key ${ORLUMO_CATALOG_PUBLIC_KEY_FILE}")
  endif()

  orlumo_is_demo_file(demo "${ORLUMO_EXTRA_CA_FILE}" "${ORLUMO_DEMO_DIR}/ca.pem")
  if(demo)
    list(APPEND problems "ORLUMO_EXTRA_CA_FILE is the demo depot's CA ${ORLUMO_EXTRA_CA_FILE} (leave it empty to trust the system's roots only)")
  elseif(NOT ORLUMO_EXTRA_CA_FILE STREQUAL "" AND NOT EXISTS "${ORLUMO_EXTRA_CA_FILE}")
    list(APPEND problems "ORLUMO_EXTRA_CA_FILE names no file: ${ORLUMO_EXTRA_CA_FILE}")
  endif()

  # The catalogue's digest proves the package is the one the catalogue names; only the
  # signature check proves it is the maker's, which is what stands when the web site itself is
  # taken over.
  if(ORLUMO_PACKAGE_SIGNER STREQUAL "" AND NOT ORLUMO_ALLOW_UNSIGNED_PACKAGES)
    list(APPEND problems "ORLUMO_PACKAGE_SIGNER is empty: give the Developer ID team whose Installer signature the package must carry (or allow unsigned packages with -DORLUMO_ALLOW_UNSIGNED_PACKAGES=ON)")
  endif()

  if(NOT ORLUMO_TOOL_ROOT STREQUAL "")
    list(APPEND problems "ORLUMO_TOOL_ROOT is ${ORLUMO_TOOL_ROOT}: a release runs the system's own tools, so it must be empty")
  endif()

  if(NOT ORLUMO_FILE_ROOT STREQUAL "")
    list(APPEND problems "ORLUMO_FILE_ROOT is ${ORLUMO_FILE_ROOT}: a release reads the Mac's own files, so it must be empty")
  endif()

  if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "A macOS Release build must not ship the demo settings. Still to set:\n"
                        "  ${text}\n"
                        "(the macos-release preset names each; see docs/macos.md)")
  endif()
endfunction()
