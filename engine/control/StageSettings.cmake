# Run by the build after the engine module is staged: the program folder's
# Kembo.ini carries the engine's shipped "BufferSize" (the engine's own
# default stays 8192 for a folder without the key). A Kembo.ini that already
# has the key keeps its value, and every other line stays as it is: the
# client writes its own keys into the same file.
# Arguments: -DSETTINGS_FILE=path -DBUFFER_SIZE=bytes
if(EXISTS "${SETTINGS_FILE}")
  file(READ "${SETTINGS_FILE}" text)
else()
  set(text "")
endif()
string(TOLOWER "${text}" lower)
if(lower MATCHES "(^|\n)[ \t]*buffersize[ \t]*=")
  return()
endif()
string(FIND "${lower}" "[download]" section)
if(section EQUAL -1)
  if(NOT text STREQUAL "" AND NOT text MATCHES "\n$")
    string(APPEND text "\n")
  endif()
  string(APPEND text "[Download]\nBufferSize=${BUFFER_SIZE}\n")
else()
  string(SUBSTRING "${text}" ${section} -1 from_section)
  string(FIND "${from_section}" "\n" line_end)
  if(line_end EQUAL -1)
    string(APPEND text "\nBufferSize=${BUFFER_SIZE}\n")
  else()
    math(EXPR insert_at "${section} + ${line_end} + 1")
    string(SUBSTRING "${text}" 0 ${insert_at} head)
    string(SUBSTRING "${text}" ${insert_at} -1 tail)
    set(text "${head}BufferSize=${BUFFER_SIZE}\n${tail}")
  endif()
endif()
file(WRITE "${SETTINGS_FILE}" "${text}")
