# The macOS disk image (cpack -G DragNDrop), untried: no Mac builds the project yet. The viewer
# is an application bundle; macdeployqt copies Qt's frameworks and the other libraries it links
# into the bundle and points the bundle's programs at them.

set_target_properties(kelvra-viewer PROPERTIES
    MACOSX_BUNDLE ON
    OUTPUT_NAME "Kelvra Viewer"
    MACOSX_BUNDLE_BUNDLE_NAME "Kelvra Viewer"
    MACOSX_BUNDLE_GUI_IDENTIFIER example.kelvra.viewer
    MACOSX_BUNDLE_BUNDLE_VERSION ${PROJECT_VERSION}
    MACOSX_BUNDLE_SHORT_VERSION_STRING ${PROJECT_VERSION})

get_target_property(qmake_location Qt${KELVRA_QT_MAJOR}::qmake IMPORTED_LOCATION)
get_filename_component(qt_programs ${qmake_location} DIRECTORY)
find_program(MACDEPLOYQT_PROGRAM macdeployqt HINTS ${qt_programs} REQUIRED)

install(CODE "
    execute_process(COMMAND \"${MACDEPLOYQT_PROGRAM}\"
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/Kelvra Viewer.app\" -always-overwrite
        -libpath=\"${CMAKE_BINARY_DIR}\" RESULT_VARIABLE deployed)
    if(NOT deployed EQUAL 0)
        message(FATAL_ERROR \"macdeployqt failed on the installed viewer\")
    endif()
")

set(CPACK_GENERATOR DragNDrop)
set(CPACK_DMG_VOLUME_NAME "Kelvra Viewer ${PROJECT_VERSION}")
