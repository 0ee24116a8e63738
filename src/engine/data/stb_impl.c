/* The implementations of the stb single-file libraries the engine uses: image decoding
   (PNG and JPEG from memory, and its zlib decoder), image and zlib writing for the tools,
   and Ogg Vorbis decoding for the music. */
#include <stdlib.h>

/* The image decoder keeps a JPEG's Huffman tables in its allocated state and reads them even
   when a damaged file never defined them (no DHT segment before the scan): allocated as it
   comes, that memory is whatever was there before, and decoding it reads far outside the
   tables. Its memory is therefore handed out zeroed, so that an undefined table decodes to
   nothing instead. */
static void* korvane_stbi_zeroed(size_t size) {
    return calloc(1, size);
}
#define STBI_MALLOC(size) korvane_stbi_zeroed(size)
#define STBI_REALLOC(pointer, size) realloc(pointer, size)
#define STBI_FREE(pointer) free(pointer)

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#include <stb_image.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <stb_vorbis.h>
