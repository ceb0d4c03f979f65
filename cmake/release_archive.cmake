# SPDX-License-Identifier: MIT
# `cmake --build build --target dist` writes the release archive build/glimmerpane-VERSION.tar.gz:
# the files tracked at the checked-out commit, under glimmerpane-VERSION/, as git archive packs
# them (each file's time the commit's, so the same commit gives the same archive). Only in a git
# checkout; an archive's own tree is already a release.
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS "${PROJECT_SOURCE_DIR}/.git")
  set(GLIMMERPANE_RELEASE_NAME "glimmerpane-${PROJECT_VERSION}")
  set(GLIMMERPANE_RELEASE_ARCHIVE "${PROJECT_BINARY_DIR}/${GLIMMERPANE_RELEASE_NAME}.tar.gz")
  add_custom_target(dist
    COMMAND "${GIT_EXECUTABLE}" -C "${PROJECT_SOURCE_DIR}" archive --format=tar.gz
      "--prefix=${GLIMMERPANE_RELEASE_NAME}/" -o "${GLIMMERPANE_RELEASE_ARCHIVE}" HEAD
    COMMENT "Writing ${GLIMMERPANE_RELEASE_ARCHIVE} from the files tracked at HEAD"
    VERBATIM)
endif()
