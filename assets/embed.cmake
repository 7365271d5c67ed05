# Writes OUTPUT: a C++ source holding the bytes of ASSET_DIR/<name>.bmp for every name in
# ASSET_NAMES, and the look-up functions declared in EmbeddedAssets.h.
set(body "// Generated from the BMP files of the assets folder; do not edit.\n")
string(APPEND body "#include \"EmbeddedAssets.h\"\n\nnamespace {\n\n")
set(table "")
set(index 0)
foreach(name ${ASSET_NAMES})
  file(READ ${ASSET_DIR}/${name}.bmp hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  # Sixteen bytes to a line.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REPEAT "0x..," 16 line)
  string(REGEX REPLACE "(${line})" "\\1\n  " bytes "${bytes}")
  string(APPEND body "const unsigned char kData${index}[${size}] = {\n  ${bytes}\n};\n\n")
  string(APPEND table "    {\"${name}\", kData${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND body "const TEmbeddedAsset kAssets[] = {\n${table}};\n\n}  // namespace\n\n")
string(APPEND body [=[
const TEmbeddedAsset* FindEmbeddedAsset(std::string_view name) {
  for (const TEmbeddedAsset& a : kAssets)
    if (name == a.name) return &a;
  return nullptr;
}

const TEmbeddedAsset* EmbeddedAssets(size_t* count) {
  if (count) *count = sizeof(kAssets) / sizeof(kAssets[0]);
  return kAssets;
}
]=])
# Rewrite only on a change, so a rebuild does not recompile an unchanged table.
set(old "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL body)
  file(WRITE ${OUTPUT} "${body}")
endif()
