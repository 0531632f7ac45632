# Turns a stroke font in the Hershey "jhf" form into a C++ header that holds its lines, run at build time:
#   cmake -DINPUT=font.jhf -DOUTPUT=Glyphs.inc -DNAME=kSimplexGlyphs -P EmbedStrokeFont.cmake
file(READ ${INPUT} content)
string(REPLACE "\r" "" content "${content}")
file(WRITE ${OUTPUT}.tmp "// Made at build time from ${INPUT}.\ninline constexpr char ${NAME}[] = R\"jhf(${content})jhf\";\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
