# Copies the Windows programs that the Windows build made from FROM into
# TO (the dev build's program folder), where they sit beside the stubs as
# they are shipped: the command line, the Explorer entry's library, and the
# desktop program when that build has it; and for the tests, the command
# line with its test seams when that build has its tests.
#   cmake -DFROM=DIR -DTO=DIR -P CopyWindowsPrograms.cmake
foreach(name farrowdeck-cli.exe Farrowdeck.dll farrowdeck.exe farrowdeck-cli-seams.exe)
  if(EXISTS ${FROM}/${name})
    file(COPY_FILE ${FROM}/${name} ${TO}/${name} ONLY_IF_DIFFERENT)
  elseif(NOT name MATCHES "^farrowdeck(-cli-seams)?[.]exe$")
    message(FATAL_ERROR "The Windows build made no ${name}")
  endif()
endforeach()
