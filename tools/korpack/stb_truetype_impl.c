/* The implementation of stb_truetype for korpack font, which reads glyph outlines and
   metrics from font files. */
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>
