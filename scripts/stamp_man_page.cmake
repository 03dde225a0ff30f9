# Copies the man page IN to OUT with the version of its .TH line set to
# VERSION: cmake -DIN=docs/dravon.1 -DOUT=build/man/dravon.1 -DVERSION=1.0.0 -P stamp_man_page.cmake
file(READ "${IN}" page)
string(REGEX REPLACE "(\\.TH [^\n]*\"dravon )[0-9][0-9.]*\"" "\\1${VERSION}\"" stamped "${page}")
if(stamped STREQUAL page AND NOT page MATCHES "\"dravon ${VERSION}\"")
  message(FATAL_ERROR "${IN}: no .TH line with \"dravon VERSION\" to stamp")
endif()
file(WRITE "${OUT}" "${stamped}")
