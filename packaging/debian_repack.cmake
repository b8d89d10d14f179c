# Run by CPack after it has made the Debian package (CPACK_POST_BUILD_SCRIPTS).
#
# CPack gives a package maintainer scripts that call ldconfig whenever it holds
# a shared library anywhere below /usr/lib, though the dynamic linker never
# searches a private directory like /usr/lib/kv840 and the programs find
# liblum_io.so there through their run path. Such scripts would only run
# ldconfig for nothing (and lintian asks for a trigger instead), so dpkg-deb
# builds the package anew without them, with every time stamp clamped to the
# release date so that two builds of one commit give the same file.

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
    if(NOT deb MATCHES "\\.deb$")
        continue()
    endif()
    set(tree ${deb}.tree)
    file(REMOVE_RECURSE ${tree})
    execute_process(COMMAND dpkg-deb --raw-extract ${deb} ${tree} RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "dpkg-deb could not unpack ${deb}")
    endif()
    foreach(script postinst postrm)
        set(path ${tree}/DEBIAN/${script})
        if(NOT EXISTS ${path})
            continue()
        endif()
        file(READ ${path} text)
        # Only CPack's own: "#!/bin/sh", "set -e" and one ldconfig call for one action.
        string(REGEX REPLACE "#!/bin/sh|set -e|if \\[ \"\\$1\" = \"[a-z]+\" \\]; then|ldconfig|fi|[ \t\n]"
               "" rest "${text}")
        if(rest STREQUAL "")
            file(REMOVE ${path})
        endif()
    endforeach()
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${KV840_SOURCE_DATE_EPOCH}
                dpkg-deb --root-owner-group -Zgzip --build ${tree} ${deb}
        OUTPUT_QUIET RESULT_VARIABLE result)
    file(REMOVE_RECURSE ${tree})
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "dpkg-deb could not build ${deb} anew")
    endif()
endforeach()
