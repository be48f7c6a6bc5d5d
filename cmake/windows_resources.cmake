# The icon and the version resource of Ketrun's Windows executables: what
# Explorer, the taskbar and a file's Properties show. Off Windows nothing.
#
#   ketrun_windows_resources(<target> "<file description>")
#
# configures packaging/windows/ketrun.rc.in for <target> and adds it to the
# target's sources. Version from the project, company and copyright from
# packaging/copyright, so the three never drift apart.
if(WIN32)
  enable_language(RC)
endif()

# A text inside an RC string: backslashes and quotes escaped.
function(_ketrun_rc_string out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\"\"" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(ketrun_windows_resources target description)
  if(NOT WIN32)
    return()
  endif()
  set(packaging ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../packaging)
  cmake_path(NORMAL_PATH packaging)

  # "Copyright: 2026 Ketrun developers" -> the holder and the notice.
  file(STRINGS ${packaging}/copyright copyright_line REGEX "^Copyright: " LIMIT_COUNT 1)
  string(REGEX REPLACE "^Copyright: *" "" holder_with_years "${copyright_line}")
  string(REGEX REPLACE "^[-0-9, ]+" "" holder "${holder_with_years}")
  if(holder STREQUAL "")
    message(FATAL_ERROR "ketrun_windows_resources: no Copyright line in ${packaging}/copyright")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${packaging}/copyright)

  _ketrun_rc_string(KETRUN_COMPANY "${holder}")
  _ketrun_rc_string(KETRUN_COPYRIGHT "Copyright ${holder_with_years}")
  _ketrun_rc_string(KETRUN_FILE_DESCRIPTION "${description}")
  _ketrun_rc_string(KETRUN_ICON "${packaging}/windows/ketrun.ico")
  _ketrun_rc_string(KETRUN_TARGET "${target}")
  set(KETRUN_ORIGINAL_FILENAME "$<TARGET_FILE_NAME:${target}>")
  set(quad)
  foreach(part MAJOR MINOR PATCH TWEAK)
    if("${PROJECT_VERSION_${part}}" STREQUAL "")
      list(APPEND quad 0)
    else()
      list(APPEND quad ${PROJECT_VERSION_${part}})
    endif()
  endforeach()
  string(REPLACE ";" "," KETRUN_VERSION_QUAD "${quad}")

  # configure_file fills in the names; file(GENERATE) the file name, which
  # is only known at generation time.
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.rc)
  configure_file(${packaging}/windows/ketrun.rc.in ${rc}.in @ONLY)
  file(GENERATE OUTPUT ${rc} INPUT ${rc}.in)
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${packaging}/windows/ketrun.ico)
endfunction()
