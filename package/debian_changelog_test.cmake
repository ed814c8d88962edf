# SPDX-License-Identifier: MIT
# Test of debian_changelog.cmake: the fixture gives the golden, and each
# changelog below is refused with its line and reason.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -P debian_changelog_test.cmake
cmake_minimum_required(VERSION 3.25)

set(script ${SOURCE_DIR}/package/debian_changelog.cmake)
set(failures 0)

# Runs the script on `changelog` as version 2.0.0: its status in `status`,
# its report in `report`, what it wrote in `written`.
function(Convert changelog)
  file(REMOVE ${WORK_DIR}/changelog.debian)
  execute_process(COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${changelog}
                          -DOUTPUT=${WORK_DIR}/changelog.debian -DPACKAGE=pkg -DVERSION=2.0.0
                          "-DMAINTAINER=A Maintainer <a@example.invalid>" -P ${script}
                  RESULT_VARIABLE status ERROR_VARIABLE report)
  set(status "${status}" PARENT_SCOPE)
  set(report "${report}" PARENT_SCOPE)
  set(written "" PARENT_SCOPE)
  if(EXISTS ${WORK_DIR}/changelog.debian)
    file(READ ${WORK_DIR}/changelog.debian written)
    set(written "${written}" PARENT_SCOPE)
  endif()
endfunction()

function(Failed message)
  message(SEND_ERROR "${message}")
  math(EXPR failures "${failures} + 1")
  set(failures ${failures} PARENT_SCOPE)
endfunction()

Convert(${SOURCE_DIR}/tests/fixtures/changelog/CHANGELOG.md)
file(READ ${SOURCE_DIR}/tests/golden/changelog.debian golden)
if(NOT status EQUAL 0 OR NOT written STREQUAL golden)
  Failed("the fixture, status ${status}:\n${report}\nwrote:\n${written}")
endif()

# Each case: a release's date, then the date its Debian entry gives: every
# month, the ends of February and the centuries that leap and do not.
set(dates
  2026-01-31 "Sat, 31 Jan 2026" 2026-02-28 "Sat, 28 Feb 2026" 2028-02-29 "Tue, 29 Feb 2028"
  2026-03-01 "Sun, 01 Mar 2026" 2026-04-30 "Thu, 30 Apr 2026" 2026-05-01 "Fri, 01 May 2026"
  2026-06-15 "Mon, 15 Jun 2026" 2026-07-04 "Sat, 04 Jul 2026" 2026-08-31 "Mon, 31 Aug 2026"
  2026-09-01 "Tue, 01 Sep 2026" 2026-10-31 "Sat, 31 Oct 2026" 2026-11-26 "Thu, 26 Nov 2026"
  2026-12-30 "Wed, 30 Dec 2026" 2100-03-01 "Mon, 01 Mar 2100" 1999-12-31 "Fri, 31 Dec 1999"
  2000-02-29 "Tue, 29 Feb 2000")
list(LENGTH dates length)
math(EXPR last "${length} - 1")
foreach(index RANGE 0 ${last} 2)
  math(EXPR debianIndex "${index} + 1")
  list(GET dates ${index} date)
  list(GET dates ${debianIndex} debian)
  file(WRITE ${WORK_DIR}/CHANGELOG.md "## [2.0.0] - ${date} 13:07 UTC\n\n- A change.\n")
  Convert(${WORK_DIR}/CHANGELOG.md)
  string(FIND "${written}" "  ${debian} 13:07:00 +0000\n" at)
  if(NOT status EQUAL 0 OR at EQUAL -1)
    Failed("${date}, status ${status}, not \"${debian}\":\n${report}${written}")
  endif()
endforeach()

# Each case: a changelog, then the line and reason of its report.
set(release "## [2.0.0] - 2024-03-01\n\n- A change.\n")
set(cases
  "# Changelog\n\nNo release here.\n"
  "3: no release (## [VERSION] - YYYY-MM-DD)"
  "## [1.9.0] - 2024-03-01\n"
  "1: the newest release is 1.9.0, but the project's version is 2.0.0"
  "${release}\n## [1.9.0] - 2024-03-01\n"
  "5: release 1.9.0 is not earlier than the release above it"
  "${release}\n## [1.9.0] - 2024-03-01 00:01 UTC\n"
  "5: release 1.9.0 is not earlier than the release above it"
  "## 2.0.0 - 2024-03-01\n"
  "1: a release is \"## [VERSION] - YYYY-MM-DD\", with \" HH:MM UTC\" or not"
  "## [2.0.0] - 2024-03-01 9:05\n"
  "1: a release is \"## [VERSION] - YYYY-MM-DD\", with \" HH:MM UTC\" or not"
  "## [2.0.0] - 2024-13-01\n"
  "1: no such time: 2024-13-01 00:00"
  "## [2.0.0] - 2024-03-01 24:00 UTC\n"
  "1: no such time: 2024-03-01 24:00"
  "${release}Words that are no item.\n"
  "4: a release holds groups (###) and items (- ) only"
  "## [2.0.0] - 2024-03-01\n\n  A continuation of no item.\n"
  "3: a release holds groups (###) and items (- ) only")
list(LENGTH cases length)
math(EXPR last "${length} - 1")
foreach(index RANGE 0 ${last} 2)
  math(EXPR reasonIndex "${index} + 1")
  list(GET cases ${index} changelog)
  list(GET cases ${reasonIndex} reason)
  file(WRITE ${WORK_DIR}/CHANGELOG.md "${changelog}")
  Convert(${WORK_DIR}/CHANGELOG.md)
  # CMake wraps and indents the lines of an error.
  string(REGEX REPLACE "[ \n]+" " " report "${report}")
  string(FIND "${report}" "${WORK_DIR}/CHANGELOG.md:${reason}" at)
  if(status EQUAL 0 OR at EQUAL -1 OR NOT written STREQUAL "")
    Failed("case ${index}, status ${status}, not \"${reason}\":\n${report}")
  endif()
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} failed")
endif()
