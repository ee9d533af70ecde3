# cmake -DIN=FILE -DOUT=FILE.cpp -DNAMESPACE=ns -DFUNCTION=Name -P embed.cmake
# Writes a source whose function ns::Name() gives the bytes of FILE.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," body "${hex}")
string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){16})" "\\1\n  " body "${body}")
file(WRITE ${OUT}.new
  "// Generated from ${IN} by tools/embed.cmake.\n"
  "#include <string_view>\n"
  "namespace ${NAMESPACE} {\n"
  "namespace {\nconst char bytes[] = {\n  ${body}'\\0'};\n}\n"
  "std::string_view ${FUNCTION}() { return {bytes, ${size}}; }\n"
  "}\n")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
