# Runs kxc the way the build and people do: text -> binary -> text must give the text back, and
# a broken text must fail with exit code 1 and a FILE:LINE:COL message.
#   cmake -DKXC=<kxc> -DGOOD=<every_kind.kxt> -DBAD=<broken.kxt> -DWORK=<dir> -P kxc_check.cmake
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND "${KXC}" text2bin "${GOOD}" "${WORK}/good.bin" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "text2bin failed: ${rc}")
endif()
# Reals are stored as the extended nearest to their text, not to a double: property name,
# extended tag 5, then the ten bytes.
file(READ "${WORK}/good.bin" good_hex HEX)
foreach(real "Hundredth=0ad7a3703d0ad7a3f83f" "Pi=1d7233dc80cf0fc90040"
             "Small=2384471b47acc5a7ee3f" "Neg=00000000000000a000c0")
  string(REPLACE "=" ";" parts "${real}")
  list(GET parts 0 name)
  list(GET parts 1 bytes)
  string(HEX "${name}" name_hex)
  if(NOT good_hex MATCHES "${name_hex}05${bytes}")
    message(FATAL_ERROR "text2bin did not write ${name} as the bytes ${bytes}")
  endif()
endforeach()
execute_process(COMMAND "${KXC}" bin2text "${WORK}/good.bin" "${WORK}/good.kxt" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "bin2text failed: ${rc}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${GOOD}" "${WORK}/good.kxt"
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the text did not come back unchanged")
endif()

execute_process(COMMAND "${KXC}" text2bin "${BAD}" "${WORK}/bad.bin" RESULT_VARIABLE rc
                ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT err MATCHES "broken.kxt:4:1: value expected")
  message(FATAL_ERROR "broken text: exit ${rc}, message '${err}'")
endif()
if(EXISTS "${WORK}/bad.bin")
  message(FATAL_ERROR "a failed run left an output file")
endif()

# A binary file that is no stream fails with its offset.
file(WRITE "${WORK}/nostream.bin" "TPF1")
execute_process(COMMAND "${KXC}" bin2text "${WORK}/nostream.bin" "${WORK}/nostream.kxt"
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT err MATCHES "nostream.bin: offset 0: invalid stream format")
  message(FATAL_ERROR "not a stream: exit ${rc}, message '${err}'")
endif()

# Binary values may name files: {@file} takes a file's bytes, {@other.kxt} the binary form of
# another text; paths are relative to the naming text. A missing file names the place.
file(MAKE_DIRECTORY "${WORK}/splice/parts")
file(WRITE "${WORK}/splice/parts/blob.dat" "ABC")
file(WRITE "${WORK}/splice/parts/inner.kxt" "object Inner: TComponent\n  Tag = 7\nend\n")
file(WRITE "${WORK}/splice/outer.kxt"
     "object Outer: TComponent\n  Raw = {@parts/blob.dat}\n  Nested = {@parts/inner.kxt}\nend\n")
execute_process(COMMAND "${KXC}" text2bin "${WORK}/splice/outer.kxt" "${WORK}/splice/outer.bin"
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "splicing failed: ${rc} ${err}")
endif()
execute_process(COMMAND "${KXC}" bin2text "${WORK}/splice/outer.bin" "${WORK}/splice/back.kxt"
                RESULT_VARIABLE rc)
file(READ "${WORK}/splice/back.kxt" back)
# "ABC", and the nested stream's signature "TPF0" at the start of its bytes.
if(NOT back MATCHES "Raw = {\n? *414243" OR NOT back MATCHES "Nested = {\n? *54504630")
  message(FATAL_ERROR "the named files were not spliced in:\n${back}")
endif()
file(WRITE "${WORK}/splice/missing.kxt" "object Outer: TComponent\n\n  Raw = {@nowhere.png}\nend\n")
execute_process(COMMAND "${KXC}" text2bin "${WORK}/splice/missing.kxt" "${WORK}/splice/m.bin"
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT err MATCHES "missing.kxt:3:9: .*nowhere.png")
  message(FATAL_ERROR "a missing file: exit ${rc}, message '${err}'")
endif()
