# The Windows installer (cpack -G NSIS), untried: no Windows machine builds the project yet.
# Windows has no run path: the project's libraries, Qt's and the others the programs link go
# beside the programs, where the loader looks first.

set_target_properties(kelvra-viewer PROPERTIES WIN32_EXECUTABLE ON)

get_target_property(qmake_location Qt${KELVRA_QT_MAJOR}::qmake IMPORTED_LOCATION)
get_filename_component(qt_programs ${qmake_location} DIRECTORY)
find_program(WINDEPLOYQT_PROGRAM windeployqt HINTS ${qt_programs} REQUIRED)

set(installed_programs "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}")
# windeployqt brings Qt's libraries and plugins; QCustomPlot and FFTW come from wherever the
# build found them, and the system's own libraries stay out.
install(CODE "
    execute_process(COMMAND \"${WINDEPLOYQT_PROGRAM}\" --release --no-translations
        \"${installed_programs}/kelvra-viewer.exe\" RESULT_VARIABLE deployed)
    if(NOT deployed EQUAL 0)
        message(FATAL_ERROR \"windeployqt failed on the installed viewer\")
    endif()
    file(GET_RUNTIME_DEPENDENCIES
        EXECUTABLES \"${installed_programs}/kelvra-viewer.exe\"
        DIRECTORIES \"${qt_programs}\" \$ENV{PATH}
        PRE_EXCLUDE_REGEXES \"^api-ms-\" \"^ext-ms-\"
        POST_EXCLUDE_REGEXES \".*[/\\\\\\\\][Ss]ystem32[/\\\\\\\\].*\"
        RESOLVED_DEPENDENCIES_VAR libraries)
    file(INSTALL \${libraries} DESTINATION \"${installed_programs}\")
")

set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Kelvra Viewer")
set(CPACK_NSIS_DISPLAY_NAME "Kelvra Viewer ${PROJECT_VERSION}")
set(CPACK_PACKAGE_EXECUTABLES kelvra-viewer "Kelvra Viewer")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/copyright)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
