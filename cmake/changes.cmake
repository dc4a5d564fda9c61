# cmake -DIN=CHANGES.md -DOUT=FILE -DFORMAT=debian|windows -DVERSION=V
#       [-DMAINTAINER="Name <mail>"] -P changes.cmake
# Writes the project's history, kept in CHANGES.md, as the Debian package's
# changelog or as the Windows ZIP's CHANGES.txt (plain text, CR LF). Its
# newest entry must be VERSION's, so that no package ships without one.
#
# CHANGES.md: a "# " title, then per version, newest first, a heading
# "## VERSION (YYYY-MM-DD)" and paragraphs or "- " items whose following
# lines are indented by two spaces; lines under 77 columns, so that the
# changelog's stay under 80. Text before the first version is left out of
# the changelog. A version's date is its changelog entry's, at midnight
# UTC: the same file gives the same bytes; an entry without one takes
# SOURCE_DATE_EPOCH's, or the time of the build.
cmake_minimum_required(VERSION 3.25)

file(READ "${IN}" text)
string(REPLACE "\r\n" "\n" text "${text}")
# Backquotes are Markdown's; in plain text they are noise.
string(REPLACE "`" "" text "${text}")

set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
set(weekdays Sun Mon Tue Wed Thu Fri Sat)
set(monthOffsets 0 3 2 5 0 3 5 1 4 6 2 4)

# The changelog's date of an entry: "Thu, 17 Dec 2026 00:00:00 +0000".
function(debianDate year month day out)
  if(year STREQUAL "")
    string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  else()
    math(EXPR m "${month}")  # no leading zero
    math(EXPR d "${day}")
    math(EXPR i "${m} - 1")
    list(GET monthOffsets ${i} offset)
    list(GET months ${i} monthName)
    set(y ${year})
    if(m LESS 3)
      math(EXPR y "${y} - 1")
    endif()
    # Sakamoto's day of the week, 0 for Sunday.
    math(EXPR w "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${d}) % 7")
    list(GET weekdays ${w} weekday)
    set(date "${weekday}, ${day} ${monthName} ${year} 00:00:00 +0000")
  endif()
  set(${out} "${date}" PARENT_SCOPE)
endfunction()

set(result "")
set(entries 0)
set(open FALSE)      # a Debian entry is open
set(newItem TRUE)    # the next text line starts an item
# Line by line without CMake's lists, which would take the text's ";" and
# "[" for their own.
while(NOT text STREQUAL "")
  string(FIND "${text}" "\n" end)
  if(end EQUAL -1)
    set(line "${text}")
    set(text "")
  else()
    string(SUBSTRING "${text}" 0 ${end} line)
    math(EXPR end "${end} + 1")
    string(SUBSTRING "${text}" ${end} -1 text)
  endif()

  if(line MATCHES "^## ([^ ]+)( \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\))?$")
    set(version "${CMAKE_MATCH_1}")
    set(year "${CMAKE_MATCH_3}")
    set(month "${CMAKE_MATCH_4}")
    set(day "${CMAKE_MATCH_5}")
    if(entries EQUAL 0 AND NOT version STREQUAL VERSION)
      message(FATAL_ERROR "${IN}: the newest entry is ${version}, the project's version is ${VERSION}")
    endif()
    math(EXPR entries "${entries} + 1")
    if(FORMAT STREQUAL "debian")
      if(open)
        string(APPEND result "\n -- ${MAINTAINER}  ${date}\n\n")
      endif()
      debianDate("${year}" "${month}" "${day}" date)
      string(APPEND result "quenvale (${version}) unstable; urgency=medium\n\n")
      set(open TRUE)
    else()
      string(SUBSTRING "${line}" 3 -1 heading)
      string(LENGTH "${heading}" length)
      string(REPEAT "-" ${length} rule)
      string(APPEND result "${heading}\n${rule}\n")
    endif()
    set(newItem TRUE)
  elseif(line MATCHES "^# (.*)$")
    if(FORMAT STREQUAL "windows")
      string(LENGTH "${CMAKE_MATCH_1}" length)
      string(REPEAT "=" ${length} rule)
      string(APPEND result "${CMAKE_MATCH_1}\n${rule}\n")
    endif()
  elseif(FORMAT STREQUAL "windows")
    string(APPEND result "${line}\n")
  elseif(NOT open)
    # The text before the first version is about this file, not a change.
  elseif(line STREQUAL "")
    set(newItem TRUE)
  else()
    string(REGEX REPLACE "^(- |  )" "" words "${line}")
    if(newItem OR line MATCHES "^- ")
      string(APPEND result "  * ${words}\n")
    else()
      string(APPEND result "    ${words}\n")
    endif()
    set(newItem FALSE)
  endif()
endwhile()

if(entries EQUAL 0)
  message(FATAL_ERROR "${IN}: no entry for ${VERSION}")
endif()
if(FORMAT STREQUAL "debian")
  string(APPEND result "\n -- ${MAINTAINER}  ${date}\n")
elseif(FORMAT STREQUAL "windows")
  string(REPLACE "\n" "\r\n" result "${result}")
else()
  message(FATAL_ERROR "FORMAT is debian or windows, not ${FORMAT}")
endif()
file(WRITE "${OUT}" "${result}")
