# The Debian package: what Debian's policy asks of a package beside the programs (manual pages,
# change log, copyright) and the AppStream description that software centres show.

find_program(GZIP_PROGRAM gzip REQUIRED)
set(KELVRA_MANUAL_PAGES kelvra-viewer.1 kelvra-board-simulator.1 kelvra-cli.1)
set(documents ${CMAKE_CURRENT_BINARY_DIR}/documents)
set(compressed)
# Without a time stamp and at the strongest compression, as Debian's tools make them, so that
# the same sources give the same package.
foreach(source man/kelvra-viewer.1 man/kelvra-board-simulator.1 man/kelvra-cli.1 changelog)
    get_filename_component(name ${source} NAME)
    set(output ${documents}/${name}.gz)
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${documents}
        COMMAND ${GZIP_PROGRAM} -9 -n -c ${CMAKE_CURRENT_SOURCE_DIR}/${source} > ${output}
        DEPENDS ${source}
        COMMENT "Compressing ${name}")
    list(APPEND compressed ${output})
endforeach()
add_custom_target(kelvra-documents ALL DEPENDS ${compressed})

foreach(page ${KELVRA_MANUAL_PAGES})
    install(FILES ${documents}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(FILES ${documents}/changelog.gz copyright
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kelvra-viewer)
install(FILES kelvra-viewer.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(CPACK_GENERATOR DEB)
