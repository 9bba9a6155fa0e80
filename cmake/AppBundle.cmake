# The launcher's macOS application bundle: its name, its Info.plist and its icon. The same
# functions run on every system: on macOS they fill the bundle (cmake/Apple.cmake), on Linux
# the tests render the Info.plist of both editions and pack the icon with the Linux builds of
# the format's tools, so what goes into the bundle is checked here too.

set(ORLUMO_BUNDLE_IDENTIFIER "com.orlumo.DepotLauncher" CACHE STRING
    "Bundle identifier of the launcher (the migration edition appends .MigrateWren)")
option(ORLUMO_MIGRATION_EDITION
       "Build the migration edition, which removes the legacy plug-ins after installing" OFF)

set(ORLUMO_BUNDLE_ICON_NAME "OrlumoDepotLauncher")
set(ORLUMO_LOGO_FILE "${PROJECT_SOURCE_DIR}/resources/logo@2x.png")

# The bundle's name, which is also its executable's: the migration edition recognises itself
# by "MigrateWren" in the name of the bundle it runs from.
function(orlumo_bundle_name out_var migration)
  if(migration)
    set(${out_var} "Orlumo Depot Launcher MigrateWren" PARENT_SCOPE)
  else()
    set(${out_var} "Orlumo Depot Launcher" PARENT_SCOPE)
  endif()
endfunction()

# Writes the Info.plist of one edition to output. The version is the project's; the minimum
# system version is the deployment target the code is compiled for.
function(orlumo_render_info_plist output migration)
  orlumo_bundle_name(ORLUMO_BUNDLE_NAME "${migration}")
  set(ORLUMO_BUNDLE_ID "${ORLUMO_BUNDLE_IDENTIFIER}")
  if(migration)
    string(APPEND ORLUMO_BUNDLE_ID ".MigrateWren")
  endif()
  set(ORLUMO_MACOS_MINIMUM "${CMAKE_OSX_DEPLOYMENT_TARGET}")
  if(ORLUMO_MACOS_MINIMUM STREQUAL "")
    message(FATAL_ERROR "CMAKE_OSX_DEPLOYMENT_TARGET is empty: the bundle needs a minimum system version")
  endif()
  # The menu bar shows CFBundleName, which Apple keeps under 16 characters; the folder, the
  # executable and the application name (which decides the data folder) keep the full name.
  set(ORLUMO_BUNDLE_SHORT_NAME "Depot Launcher")
  configure_file("${PROJECT_SOURCE_DIR}/resources/Info.plist.in" "${output}" @ONLY)
endfunction()

# Adds target, which makes output (an .icns) from the logo at build time: orlumo-iconset scales
# the logo to an .iconset folder beside it, which iconutil packs on macOS and png2icns elsewhere.
# False in ok_var (and no target) when the packing tool is missing.
function(orlumo_add_app_icon target output ok_var)
  get_filename_component(folder "${output}" DIRECTORY)
  set(iconset "${folder}/${ORLUMO_BUNDLE_ICON_NAME}.iconset")
  if(APPLE)
    find_program(ORLUMO_ICONUTIL iconutil)
    if(NOT ORLUMO_ICONUTIL)
      set(${ok_var} FALSE PARENT_SCOPE)
      return()
    endif()
    set(pack ${ORLUMO_ICONUTIL} --convert icns --output "${output}" "${iconset}")
  else()
    find_program(ORLUMO_PNG2ICNS png2icns)
    if(NOT ORLUMO_PNG2ICNS)
      set(${ok_var} FALSE PARENT_SCOPE)
      return()
    endif()
    # png2icns takes one picture per pixel size and knows no 64-pixel icon.
    set(pack ${ORLUMO_PNG2ICNS} "${output}")
    foreach(size IN ITEMS 16 32 128 256 512)
      list(APPEND pack "${iconset}/icon_${size}x${size}.png")
    endforeach()
  endif()
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -E rm -rf "${iconset}"
    COMMAND orlumo-iconset "${ORLUMO_LOGO_FILE}" "${iconset}"
    COMMAND ${pack}
    DEPENDS orlumo-iconset "${ORLUMO_LOGO_FILE}"
    COMMENT "Making ${ORLUMO_BUNDLE_ICON_NAME}.icns from the logo"
    VERBATIM)
  add_custom_target(${target} DEPENDS "${output}")
  set(${ok_var} TRUE PARENT_SCOPE)
endfunction()
