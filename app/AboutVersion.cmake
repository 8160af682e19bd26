# The version entries of the program file, compiled in and shown by the About box.
target_compile_definitions(brevilo-app PRIVATE
  "BREVILO_COMPANY_NAME=\"The Brevilo team\""
  "BREVILO_FILE_DESCRIPTION=\"News and link page editor\""
  "BREVILO_ORIGINAL_FILENAME=\"$<TARGET_FILE_NAME:brevilo>\""
  "BREVILO_PRODUCT_NAME=\"${PROJECT_NAME}\""
  "BREVILO_PRODUCT_VERSION=\"${PROJECT_VERSION}\""
  "BREVILO_PRODUCT_LINE=\"${PROJECT_NAME} v${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}\""
  "BREVILO_COPYRIGHT=\"${BREVILO_COPYRIGHT}\"")

# What this version is and does, each written once: the licence of the package's copyright file,
# the project's home page, and the entries of the package's changelog, in the What's new form
# ("Brevilo 1.0.0" over "+ " entries). The text is handled whole, so a ';' in it stays a ';'.
set(about_copyright ${PROJECT_SOURCE_DIR}/data/copyright.in)
set(about_changelog ${PROJECT_SOURCE_DIR}/data/changelog.in)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${about_copyright} ${about_changelog})
file(STRINGS ${about_copyright} about_license REGEX "^License: " LIMIT_COUNT 1)
string(REGEX REPLACE "^License: *" "" BREVILO_LICENSE "${about_license}")
if(BREVILO_LICENSE STREQUAL "")
  message(FATAL_ERROR "${about_copyright} names no licence: it needs a line \"License: <name>\"")
endif()
file(READ ${about_changelog} about_changes)
string(CONFIGURE "${about_changes}" about_changes @ONLY)
string(REGEX REPLACE "\n -- [^\n]*" "" about_changes "${about_changes}")
string(REGEX REPLACE "(^|\n)[a-z0-9.+-]+ \\(([^)\n]*)\\)[^\n]*\n\n" "\\1${PROJECT_NAME} \\2\n" about_changes "${about_changes}")
string(REPLACE "\n  * " "\n+ " about_changes "${about_changes}")
string(REPLACE "\n    " "\n  " about_changes "${about_changes}")
string(REGEX REPLACE "\n\n\n+" "\n\n" about_changes "${about_changes}")
string(STRIP "${about_changes}" BREVILO_CHANGES)
if(NOT BREVILO_CHANGES MATCHES "\n\\+ ")
  message(FATAL_ERROR "${about_changelog} lists no change under its version: add a line \"  * <change>\", or What's new would show none")
endif()
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/AboutVersion.h @ONLY CONTENT [[
// Made by AboutVersion.cmake from the project's settings, its copyright file and its changelog.
#pragma once
inline constexpr char kBreviloHomepage[] = "@PROJECT_HOMEPAGE_URL@";
inline constexpr char kBreviloLicense[] = "@BREVILO_LICENSE@";
inline constexpr char kBreviloVersion[] = "@PROJECT_VERSION@";
// What this version does, newest version first.
inline constexpr char kBreviloChanges[] = R"brevilo(@BREVILO_CHANGES@)brevilo";
]])
target_include_directories(brevilo-app PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
