# The installed layout. The program folder (QUILLON_INSTALL_DIR, lib/quillon) holds the
# executables and plug-ins, as the build tree's bin/ does; its read-only folders are links
# into QUILLON_DATA_DIR (share/quillon), and bin/ holds links to the programs. The
# programs find everything through their own folder (/proc/self/exe resolves the links),
# so an installed tree and the build tree are found the same way.
include(GNUInstallDirs)
set(QUILLON_INSTALL_DIR lib/quillon CACHE STRING "Program folder below the install prefix")
set(QUILLON_DATA_DIR ${CMAKE_INSTALL_DATADIR}/quillon CACHE STRING
    "Read-only data below the install prefix")

# Installs Link (below the prefix) as a relative symbolic link to Target (below the prefix).
function(quillon_install_link Link Target)
  cmake_parse_arguments(ARG "" "COMPONENT" "" ${ARGN})
  if(NOT ARG_COMPONENT)
    set(ARG_COMPONENT Unspecified)
  endif()
  install(CODE "set(QUILLON_LINK \"${Link}\")
set(QUILLON_TARGET \"${Target}\")
include(\"${PROJECT_SOURCE_DIR}/cmake/InstallLink.cmake\")"
          COMPONENT ${ARG_COMPONENT})
endfunction()

# Installs an executable target into the program folder with a link in bin/.
function(quillon_install_program Target)
  cmake_parse_arguments(ARG "" "COMPONENT" "" ${ARGN})
  if(NOT ARG_COMPONENT)
    set(ARG_COMPONENT Unspecified)
  endif()
  install(TARGETS ${Target} RUNTIME DESTINATION ${QUILLON_INSTALL_DIR} COMPONENT ${ARG_COMPONENT})
  quillon_install_link(${CMAKE_INSTALL_BINDIR}/${Target} ${QUILLON_INSTALL_DIR}/${Target}
                       COMPONENT ${ARG_COMPONENT})
endfunction()

# Installs the program folder's read-only folder Folder: its contents (the files listed
# after FILES, or the build tree's folder when DIRECTORY is given) go to
# QUILLON_DATA_DIR/Folder, and the program folder gets a link to it.
function(quillon_install_data Folder)
  cmake_parse_arguments(ARG "" "COMPONENT;DIRECTORY" "FILES" ${ARGN})
  if(NOT ARG_COMPONENT)
    set(ARG_COMPONENT Unspecified)
  endif()
  if(ARG_FILES)
    install(FILES ${ARG_FILES} DESTINATION ${QUILLON_DATA_DIR}/${Folder} COMPONENT ${ARG_COMPONENT})
  endif()
  if(ARG_DIRECTORY)
    install(DIRECTORY ${ARG_DIRECTORY}/ DESTINATION ${QUILLON_DATA_DIR}/${Folder}
            COMPONENT ${ARG_COMPONENT})
  endif()
  install(DIRECTORY DESTINATION ${QUILLON_DATA_DIR}/${Folder} COMPONENT ${ARG_COMPONENT})
  quillon_install_link(${QUILLON_INSTALL_DIR}/${Folder} ${QUILLON_DATA_DIR}/${Folder}
                       COMPONENT ${ARG_COMPONENT})
endfunction()
