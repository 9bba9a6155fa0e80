# What only a build on macOS does: Objective-C++ for the platform services that talk to Cocoa,
# the frameworks they need, and the application bundle around the launcher with its
# Info.plist, icon, Qt deployed inside and, when given, the crash-reporting client.
# Included from the top-level CMakeLists.txt on every system; outside macOS it does nothing.
# Nothing here is compiled or run on the Linux machines (see docs/macos.md).

if(NOT APPLE)
  return()
endif()

enable_language(OBJCXX)
set(CMAKE_OBJCXX_STANDARD 17)
set(CMAKE_OBJCXX_STANDARD_REQUIRED ON)
set(CMAKE_OBJCXX_EXTENSIONS OFF)

set(ORLUMO_CRASH_CLIENT_DIR "" CACHE PATH
    "Folder with the crash-reporting client (libsentry.dylib, crashpad_handler) to ship; empty: none")

# The platform library's Cocoa parts: Foundation (AppleScript, process information, the main
# bundle) and AppKit (the native window). Reference counting is left to ARC. PRIVATE: no
# platform header includes them, and a static library's private links still reach the
# executable's link line.
function(orlumo_apple_platform_library target)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:OBJCXX>:-fobjc-arc>)
  target_link_libraries(${target} PRIVATE "-framework Foundation" "-framework AppKit")
endfunction()

# Turns the launcher's executable into "<bundle name>.app" with its Info.plist and icon, and
# installs it with Qt (and the crash-reporting client, when given) deployed inside.
function(orlumo_apple_bundle target)
  # Quoted: the preset hands the edition over from the environment, which may leave it empty.
  orlumo_bundle_name(bundle_name "${ORLUMO_MIGRATION_EDITION}")
  set(plist "${CMAKE_CURRENT_BINARY_DIR}/${target}-Info.plist")
  orlumo_render_info_plist("${plist}" "${ORLUMO_MIGRATION_EDITION}")

  set(icns "${CMAKE_CURRENT_BINARY_DIR}/${ORLUMO_BUNDLE_ICON_NAME}.icns")
  orlumo_add_app_icon(${target}-icon "${icns}" icon_ok)
  if(NOT icon_ok)
    message(FATAL_ERROR "iconutil not found: the Xcode command-line tools make the bundle's icon")
  endif()
  target_sources(${target} PRIVATE "${icns}")
  set_source_files_properties("${icns}" PROPERTIES MACOSX_PACKAGE_LOCATION Resources)
  add_dependencies(${target} ${target}-icon)

  # The rendered file holds no more placeholders, so CMake's own pass over it changes nothing.
  set_target_properties(${target} PROPERTIES
    MACOSX_BUNDLE ON
    OUTPUT_NAME "${bundle_name}"
    MACOSX_BUNDLE_INFO_PLIST "${plist}")

  install(TARGETS ${target} BUNDLE DESTINATION .)
  if(ORLUMO_CRASH_CLIENT_DIR)
    # The launcher looks for the client in Contents/Frameworks and for its handler beside its
    # own executable.
    install(FILES "${ORLUMO_CRASH_CLIENT_DIR}/libsentry.dylib"
            DESTINATION "${bundle_name}.app/Contents/Frameworks")
    install(PROGRAMS "${ORLUMO_CRASH_CLIENT_DIR}/crashpad_handler"
            DESTINATION "${bundle_name}.app/Contents/MacOS")
  endif()

  # Qt's deploy script runs macdeployqt over the installed bundle: Qt's frameworks and the
  # plug-ins the launcher needs (cocoa platform, image formats, TLS backends) go inside, with
  # their load paths rewritten. Signing is left to scripts/macos-release.
  if(Qt6_VERSION VERSION_GREATER_EQUAL 6.5)
    qt_generate_deploy_app_script(TARGET ${target} OUTPUT_SCRIPT deploy_script)
  else()
    qt_generate_deploy_app_script(TARGET ${target} FILENAME_VARIABLE deploy_script)
  endif()
  install(SCRIPT "${deploy_script}")
endfunction()
