# kxrender on hostile descriptions: style files that load each other, a style file name that
# names no readable file, and a class name of megabytes each end with exit 1 and a short message
# (never a crash, a hang or the name echoed whole).
file(MAKE_DIRECTORY "${WORK}")

file(WRITE "${WORK}/self.kxt" "object Root: TkxLayout\n  Width = 20\n  Height = 20\n"
     "  object Res: TkxResources\n    FileName = '${WORK}/self.kxt'\n  end\nend\n")
file(WRITE "${WORK}/dir.kxt" "object Root: TkxLayout\n  Width = 20\n  Height = 20\n"
     "  object Res: TkxResources\n    FileName = '${WORK}'\n  end\nend\n")
string(REPEAT "A" 1000 kilo)
string(REPEAT "${kilo}" 10000 huge)
file(WRITE "${WORK}/class.kxt" "object Root: T${huge}\nend\n")

foreach(row "self;style files load each other: .*self.kxt -> .*self.kxt"
            "dir;is a directory"
            "class;class name longer than 239 bytes: 'TAAA.*\\.\\.\\.'")
  list(GET row 0 name)
  list(GET row 1 want)
  execute_process(COMMAND "${KXRENDER}" "${WORK}/${name}.kxt" "${WORK}/${name}.png"
                  RESULT_VARIABLE rc ERROR_VARIABLE err TIMEOUT 60)
  string(LENGTH "${err}" length)
  if(NOT rc EQUAL 1 OR NOT err MATCHES "${want}" OR length GREATER 400)
    string(SUBSTRING "${err}" 0 400 err)
    message(FATAL_ERROR "${name}: exit ${rc}, '${err}'")
  endif()
endforeach()
