# Run by "cmake --install": makes QUILLON_LINK a relative symbolic link to QUILLON_TARGET,
# both below the install prefix, so that the tree still works when moved or staged
# through DESTDIR (a package build).
cmake_path(ABSOLUTE_PATH QUILLON_LINK BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" OUTPUT_VARIABLE Link)
cmake_path(ABSOLUTE_PATH QUILLON_TARGET BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}"
           OUTPUT_VARIABLE Target)
cmake_path(GET Link PARENT_PATH Folder)
file(RELATIVE_PATH Relative "${Folder}" "${Target}")
set(Staged "$ENV{DESTDIR}${Link}")
file(MAKE_DIRECTORY "$ENV{DESTDIR}${Folder}")
if(IS_SYMLINK "${Staged}")
  file(REMOVE "${Staged}")
elseif(IS_DIRECTORY "${Staged}")
  # An older install left a real folder here: it is emptied into the link only when empty.
  file(GLOB Left "${Staged}/*")
  if(Left)
    message(FATAL_ERROR "${Staged} is a folder with files; remove it to install the link")
  endif()
  file(REMOVE_RECURSE "${Staged}")
endif()
file(CREATE_LINK "${Relative}" "${Staged}" SYMBOLIC)
message(STATUS "Installing: ${Staged} -> ${Relative}")
