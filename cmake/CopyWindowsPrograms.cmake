# Copies the Windows programs that the Windows build made from FROM into
# TO (the dev build's program folder), where they sit beside the stubs as
# they are shipped: the command line, the Explorer entry's library, and the
# desktop program when that build has it.
#   cmake -DFROM=DIR -DTO=DIR -P CopyWindowsPrograms.cmake
foreach(name farrowdeck-cli.exe Farrowdeck.dll farrowdeck.exe)
  if(EXISTS ${FROM}/${name})
    file(COPY_FILE ${FROM}/${name} ${TO}/${name} ONLY_IF_DIFFERENT)
  elseif(NOT name STREQUAL "farrowdeck.exe")
    message(FATAL_ERROR "The Windows build made no ${name}")
  endif()
endforeach()
