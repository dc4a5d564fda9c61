# quenvale_missing_packages(OUT PACKAGE FOUND [PACKAGE FOUND ...]): in OUT,
# space-separated, the Debian packages whose FOUND variable is false (empty
# when none is), for a message that says what to install.
function(quenvale_missing_packages out)
  set(missing)
  while(ARGN)
    list(POP_FRONT ARGN package found)
    if(NOT ${found})
      list(APPEND missing ${package})
    endif()
  endwhile()
  list(JOIN missing " " missing)
  set(${out} "${missing}" PARENT_SCOPE)
endfunction()
