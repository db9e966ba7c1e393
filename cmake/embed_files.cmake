# cmake -DOUTPUT=<file.cpp> -DHEADER=<include> -DNAMESPACE=<ns> -DSYMBOL=<name> -DFILES=<a;b;...>
#       -P embed_files.cmake
# Writes a C++ source holding each file's name and bytes exactly (an array of EmbeddedFile and its
# count, declared in HEADER), for programs that must carry files with them.
set(out "// Generated from the files it holds; do not edit.\n#include \"${HEADER}\"\n\n")
string(APPEND out "namespace ${NAMESPACE} {\n\nconst EmbeddedFile ${SYMBOL}[] = {\n")
set(count 0)
foreach(file IN LISTS FILES)
  get_filename_component(name "${file}" NAME)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" hexLength)
  math(EXPR size "${hexLength} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
  string(APPEND out "    {\"${name}\", std::string_view(\"${escaped}\", ${size})},\n")
  math(EXPR count "${count} + 1")
endforeach()
string(APPEND out "};\nconst std::size_t ${SYMBOL}Count = ${count};\n\n}  // namespace ${NAMESPACE}\n")
file(WRITE "${OUTPUT}.new" "${out}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUTPUT}.new" "${OUTPUT}")
file(REMOVE "${OUTPUT}.new")
