# The Debian package, made by `cpack -G DEB` from the install rules
# (scripts/package). The library dependencies come from dpkg-shlibdeps run on
# the installed programs, so they follow whatever the build linked.
set(CPACK_PACKAGE_NAME tandemfold)
set(CPACK_PACKAGE_VENDOR Brackwater)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keeps folders in step with a list of copy tasks")
set(CPACK_PACKAGE_INSTALL_DIRECTORY tandemfold)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tandemfold developers <tandemfold@brackwater.invalid>"
    CACHE STRING "Maintainer field of the Debian package")
# Below the summary line; CPack indents each line and marks the empty one.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tandemfold keeps a list of copy tasks and runs them on request. A task joins
one source, a file or a folder, to one target folder under one of four copy
types: synchronize the target with the source (optionally removing what the
source no longer has), mutual synchronize, copy, or move.

Folder sources take name, type and subfolder filters; a volume-label check
refuses to write to a disk that is not the one the task was made for; a
compare window lists what differs; a status list and a log file record every
run. tandemfold-cli runs a task list without a window, from a systemd timer
or cron.")

include(CPack)
