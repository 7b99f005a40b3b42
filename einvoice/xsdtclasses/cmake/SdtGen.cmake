# quelvo_sdt_classes(<target> TABLE <file> NAME <base> SET <set> OUTDIR <dir>)
# Generates the XML-bound classes of a class table into <dir> (<base>.h,
# <base>.cpp and the metadata table) and builds them into <target>.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(QUELVO_PYTHON "${Python3_EXECUTABLE}" CACHE INTERNAL "")
set(QUELVO_SDT_GENERATOR "${CMAKE_CURRENT_LIST_DIR}/../gen_sdtclasses.py" CACHE INTERNAL "")

function(quelvo_sdt_classes target)
  cmake_parse_arguments(Q "" "TABLE;NAME;SET;OUTDIR" "" ${ARGN})
  if(Q_NAME STREQUAL "sdtclasses")
    set(data "${Q_OUTDIR}/_sdtdata.tsv")
  else()
    set(data "${Q_OUTDIR}/${Q_NAME}_sdtdata.tsv")
  endif()
  add_custom_command(
    OUTPUT "${Q_OUTDIR}/${Q_NAME}.h" "${Q_OUTDIR}/${Q_NAME}.cpp" "${data}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${Q_OUTDIR}"
    COMMAND "${QUELVO_PYTHON}" "${QUELVO_SDT_GENERATOR}" "${Q_TABLE}" "${Q_OUTDIR}" "${Q_NAME}" "${Q_SET}"
    DEPENDS "${QUELVO_SDT_GENERATOR}" "${Q_TABLE}"
    COMMENT "Generating the XML-bound classes of ${Q_TABLE}"
    VERBATIM)
  target_sources(${target} PRIVATE "${Q_OUTDIR}/${Q_NAME}.cpp" "${Q_OUTDIR}/${Q_NAME}.h")
endfunction()
