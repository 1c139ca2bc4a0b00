# Checks that every include of the reader's and the hosts' sources goes the right way, so that a
# wrong-way include fails the build:
#   - the PC core (toolkit/machine) includes only itself;
#   - the program side (toolkit, app, menu, articles) never includes the host side of the core
#     (MachineHost.h, Devices.h) nor a host, a tool or a test;
#   - a host reaches the program only through the core and the program's entry (app/Reader.h),
#     never the core's devices (Devices.h), and includes no tool or test;
#   - what the hosts share (hosts/common) includes no other folder of hosts and none of the
#     program.
# Run as: cmake -DROOT=<source tree> -P CheckIncludes.cmake
if(NOT ROOT)
  message(FATAL_ERROR "CheckIncludes: ROOT is not set")
endif()

set(faults "")
file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/toolkit/*.h" "${ROOT}/toolkit/*.cpp"
     "${ROOT}/app/*.h" "${ROOT}/app/*.cpp" "${ROOT}/menu/*.h" "${ROOT}/menu/*.cpp"
     "${ROOT}/articles/*.h" "${ROOT}/articles/*.cpp" "${ROOT}/hosts/*.h" "${ROOT}/hosts/*.cpp")
foreach(source IN LISTS sources)
  file(STRINGS "${ROOT}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
    set(why "")
    if(source MATCHES "^toolkit/machine/")
      if(NOT included MATCHES "^toolkit/machine/")
        set(why "the PC core includes only itself")
      endif()
    elseif(source MATCHES "^(toolkit|app|menu|articles)/")
      if(included MATCHES "^toolkit/machine/(MachineHost|Devices)\\.h$")
        set(why "the program side never includes the host side of the PC core")
      elseif(included MATCHES "^(hosts|tools|tests)/")
        set(why "the program includes no host, tool or test")
      endif()
    elseif(source MATCHES "^hosts/")
      if(included STREQUAL "toolkit/machine/Devices.h")
        set(why "a host sees the PC core through MachineHost.h, not its devices")
      elseif(included MATCHES "^(toolkit/[^/]*$|menu/|articles/)" OR
             (included MATCHES "^app/" AND NOT included STREQUAL "app/Reader.h"))
        set(why "a host reaches the program only through the PC core and app/Reader.h")
      elseif(included MATCHES "^(tools|tests)/")
        set(why "a host includes no tool or test")
      elseif(source MATCHES "^hosts/common/" AND
             ((included MATCHES "^hosts/" AND NOT included MATCHES "^hosts/common/") OR
              included MATCHES "^app/"))
        set(why "what the hosts share includes no other host folder and none of the program")
      endif()
    endif()
    if(why)
      string(APPEND faults "  ${source}: #include \"${included}\": ${why}\n")
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "Includes that go the wrong way:\n${faults}")
endif()
