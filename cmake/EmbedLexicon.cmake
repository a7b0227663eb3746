# Writes OUTPUT: a C++ source that holds the bytes of PROGRAMS and BUILTINS
# (as byte arrays: the texts pass the length a string literal may have).
function(embed_bytes file out)
  file(READ "${file}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){24})" "\\1\n      " bytes "${bytes}")
  set(${out} "${bytes}" PARENT_SCOPE)
endfunction()

embed_bytes("${PROGRAMS}" programs)
embed_bytes("${BUILTINS}" builtins)
file(WRITE "${OUTPUT}.new" "// Generated from the lexicon's files; edit those.
#include <string_view>

#include \"KorvexSafety/Lexicon/LexiconData.hpp\"

namespace korvex::lexicon::data {

namespace {

const unsigned char programBytes[] = {
      ${programs}0};
const unsigned char builtinBytes[] = {
      ${builtins}0};

}  // namespace

std::string_view programs() {
  return {reinterpret_cast<const char*>(programBytes), sizeof programBytes - 1};
}

std::string_view builtins() {
  return {reinterpret_cast<const char*>(builtinBytes), sizeof builtinBytes - 1};
}

}  // namespace korvex::lexicon::data
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
