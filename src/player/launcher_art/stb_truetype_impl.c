/* The font rasteriser's implementation, compiled once and without our warning flags. */
#define STB_TRUETYPE_IMPLEMENTATION
#include "stb_truetype.h"
