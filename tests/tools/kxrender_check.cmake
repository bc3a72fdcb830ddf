# Runs kxrender as people do: a scene description renders to a PNG (text and binary forms, with
# and without --size); broken input fails with exit code 1 and a message naming the file.
#   cmake -DKXRENDER=<kxrender> -DKXC=<kxc> -DSCENE=<layout.kxt> -DWORK=<dir> -P kxrender_check.cmake
file(MAKE_DIRECTORY "${WORK}")
file(REMOVE "${WORK}/text.png" "${WORK}/bin.png")
execute_process(COMMAND "${KXRENDER}" "${SCENE}" "${WORK}/text.png" RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT EXISTS "${WORK}/text.png")
  message(FATAL_ERROR "text scene: exit ${rc}, '${err}'")
endif()
execute_process(COMMAND "${KXC}" text2bin "${SCENE}" "${WORK}/scene.bin" RESULT_VARIABLE rc)
execute_process(COMMAND "${KXRENDER}" "${WORK}/scene.bin" "${WORK}/bin.png" --size 400x240 RESULT_VARIABLE rc
                ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT EXISTS "${WORK}/bin.png")
  message(FATAL_ERROR "binary scene: exit ${rc}, '${err}'")
endif()
# A PNG's IHDR holds the size at bytes 16..23: 400 x 240.
file(READ "${WORK}/bin.png" header LIMIT 24 HEX)
string(SUBSTRING "${header}" 32 16 size)
if(NOT size STREQUAL "00000190000000f0")
  message(FATAL_ERROR "--size 400x240 gave a picture with size bytes ${size}")
endif()

file(WRITE "${WORK}/broken.kxt" "object Root: TkxLayout\n  Width = \nend\n")
execute_process(COMMAND "${KXRENDER}" "${WORK}/broken.kxt" "${WORK}/broken.png" RESULT_VARIABLE rc
                ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT err MATCHES "broken.kxt:3:1:")
  message(FATAL_ERROR "broken text: exit ${rc}, '${err}'")
endif()
file(WRITE "${WORK}/nonvisual.kxt" "object Root: TkxObject\nend\n")
execute_process(COMMAND "${KXRENDER}" "${WORK}/nonvisual.kxt" "${WORK}/x.png" RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT err MATCHES "not a visual object")
  message(FATAL_ERROR "non-visual root: exit ${rc}, '${err}'")
endif()
execute_process(COMMAND "${KXRENDER}" "${SCENE}" "${WORK}/x.png" --size 0x5 RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 2 OR NOT err MATCHES "usage")
  message(FATAL_ERROR "bad size: exit ${rc}, '${err}'")
endif()

# Root sizes that no picture can have, from the description itself, fail with a message (never
# an undefined conversion); so do sizes beyond --max-pixels.
foreach(row "1e+30;10;cannot be rendered" "10;-1e+30;cannot be rendered" "16385;10;cannot be rendered"
            "100;100;--max-pixels 5000;exceeds the limit of 5000 pixels")
  list(GET row 0 w)
  list(GET row 1 h)
  list(GET row -1 want)
  list(LENGTH row n)
  set(extra)
  if(n EQUAL 4)
    list(GET row 2 extra)
    separate_arguments(extra)
  endif()
  file(WRITE "${WORK}/sized.kxt" "object Root: TkxLayout\n  Width = ${w}\n  Height = ${h}\nend\n")
  execute_process(COMMAND "${KXRENDER}" "${WORK}/sized.kxt" "${WORK}/sized.png" ${extra}
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 1 OR NOT err MATCHES "sized.kxt: the root's size .*${want}")
    message(FATAL_ERROR "root of ${w} x ${h}: exit ${rc}, '${err}'")
  endif()
endforeach()

# An output name that names no format is refused before anything is rendered.
execute_process(COMMAND "${KXRENDER}" "${SCENE}" "${WORK}/x.webp" RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 2 OR NOT err MATCHES "png, jpg, jpeg, bmp, tif, tiff, gif")
  message(FATAL_ERROR "unknown format: exit ${rc}, '${err}'")
endif()
