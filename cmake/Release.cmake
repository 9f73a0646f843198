# What a release holds and how it is packed: the install rules, CPack's archive, and the test that
# installs the archive into an empty folder and runs it there as a user would.
#
# include() this at the end of the top-level CMakeLists.txt, once every shipped target exists.
# The version is the one of project(); nothing here writes another.
#
# The layout of an installed tree (PREFIX is --prefix, or the archive's top folder):
#
#   Linux                                      Windows
#   bin/propwin -> ../lib/Pelloquin/propwin    bin/propwin.exe
#   lib/Pelloquin/propwin                      bin/Pelloquin.kpa
#   lib/Pelloquin/Pelloquin.kpa                bin/Kinetrope.kts
#   lib/Pelloquin/Kinetrope.kts                examples/sample-movie.json, mask.png
#   share/Pelloquin/examples/...               README.md, CHANGELOG.md, docs/...
#   share/doc/Pelloquin/README.md, CHANGELOG.md, docs/...
#
# propwin loads the stand-in and the library from the folder of its own executable (as in the
# build tree), so on Linux the executable lives beside them in lib/Pelloquin/ and bin/ holds a
# relative link to it; the link resolves wherever the tree is unpacked.
#
# The folders are those of the table on every platform (no multiarch or lib64 library folder), so
# that the README and the test describe every tree.
include_guard(GLOBAL)

if(WIN32)
  set(PELLOQUIN_INSTALL_PROGRAM_DIR "bin")
  set(PELLOQUIN_INSTALL_DOC_DIR ".")
  set(PELLOQUIN_INSTALL_EXAMPLES_DIR "examples")
  set(PELLOQUIN_PACKAGE_PLATFORM "win32")
else()
  set(PELLOQUIN_INSTALL_PROGRAM_DIR "lib/${PROJECT_NAME}")
  set(PELLOQUIN_INSTALL_DOC_DIR "share/doc/${PROJECT_NAME}")
  set(PELLOQUIN_INSTALL_EXAMPLES_DIR "share/${PROJECT_NAME}/examples")
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" PELLOQUIN_PACKAGE_PLATFORM)
endif()

# The build's debug information names the build and source folders, so the installed images are
# stripped, with or without cmake --install --strip (and cpack strips them too).
option(PELLOQUIN_INSTALL_STRIP "Strip the installed images of their debug information" ON)
if(PELLOQUIN_INSTALL_STRIP)
  install(CODE "set(CMAKE_INSTALL_DO_STRIP ON)")
endif()

# The shipped images. propwin loads the two libraries at run time and links none of them, so no
# run path is needed; the mingw runtime is linked statically (the PE checks hold it so).
install(TARGETS propwin Pelloquin Kinetrope
  RUNTIME DESTINATION "${PELLOQUIN_INSTALL_PROGRAM_DIR}"
  LIBRARY DESTINATION "${PELLOQUIN_INSTALL_PROGRAM_DIR}")
if(NOT WIN32)
  file(RELATIVE_PATH _propwin_link_target "/bin" "/${PELLOQUIN_INSTALL_PROGRAM_DIR}/propwin")
  install(CODE "
    set(_bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    file(MAKE_DIRECTORY \"\${_bin}\")
    file(REMOVE \"\${_bin}/propwin\")
    file(CREATE_LINK \"${_propwin_link_target}\" \"\${_bin}/propwin\" SYMBOLIC)
    message(STATUS \"Installing: \${_bin}/propwin -> ${_propwin_link_target}\")")
endif()

install(FILES examples/sample-movie.json examples/mask.png DESTINATION "${PELLOQUIN_INSTALL_EXAMPLES_DIR}")
install(FILES README.md CHANGELOG.md DESTINATION "${PELLOQUIN_INSTALL_DOC_DIR}")
# The README links docs/... as in the source tree.
install(FILES docs/architecture.md docs/movie-format.md docs/performance.md docs/window.png
  DESTINATION "${PELLOQUIN_INSTALL_DOC_DIR}/docs")

# ---- cpack: Pelloquin-<version>-<platform>.tar.gz natively, .zip for Windows -----------------
set(CPACK_PACKAGE_NAME "${PROJECT_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Pelloquin developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(PELLOQUIN_PACKAGE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-${PELLOQUIN_PACKAGE_PLATFORM}")
set(CPACK_PACKAGE_FILE_NAME "${PELLOQUIN_PACKAGE_NAME}")
set(CPACK_RESOURCE_FILE_README "${CMAKE_SOURCE_DIR}/README.md")
if(WIN32)
  set(CPACK_GENERATOR "ZIP")
else()
  set(CPACK_GENERATOR "TGZ")
endif()
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)

# ---- the test: the archive unpacked into an empty folder and used from there ----------------
# Not under the sanitizers: their runtime is no part of a release.
if(NOT CMAKE_CXX_FLAGS MATCHES "sanitize" AND NOT PELLOQUIN_FUZZERS)
  set(_install_test_args
    --build "${CMAKE_BINARY_DIR}" --source "${CMAKE_SOURCE_DIR}"
    --version "${PROJECT_VERSION}" --package "${PELLOQUIN_PACKAGE_NAME}")
  if(WIN32)
    list(APPEND _install_test_args --windows --objdump "${CMAKE_OBJDUMP}")
  endif()
  add_test(NAME release_install
    COMMAND bash "${CMAKE_SOURCE_DIR}/scripts/install-test.sh" ${_install_test_args})
  # Under Wine it makes a prefix of its own (the build's lies in the build tree, which the test
  # hides).
  set_tests_properties(release_install PROPERTIES TIMEOUT 900 SKIP_RETURN_CODE 77)
endif()
