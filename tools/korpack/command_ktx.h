// KTX twins made by korpack: the ETC1 encoding of an image with its full mip chain, for
// 'korpack ktx' and for the twins 'korpack build --ktx' packs beside the images.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "data/package.h"

namespace korvane::korpack {

// The option of 'korpack build' that asks for twins.
inline constexpr char kKtxOption[] = "--ktx";

// Whether a file of a production folder is an image that gets a twin: a PNG or JPEG image,
// not a production's own mip level of another image (NAME_mm1.png, NAME_mm2.png).
bool TakesKtxTwin(const std::string& file);

// The KTX file of the image file at `path`: ETC1 levels from the image down to 1 x 1, each
// level the box-filtered half of the one above. Prints the failure and returns false. With
// `opaque_only`, an image with any alpha below 255 gets no twin (ETC1 holds no alpha):
// `made` is then false and nothing is printed.
bool EncodeKtxTwin(const std::string& path, bool opaque_only, std::vector<uint8_t>& ktx,
                   bool& made);

// Appends to `list` the twin of every image among `files` of `directory` whose twin is not a
// file of the folder itself. Prints the failure and returns false.
bool AppendKtxTwins(const std::string& directory, const std::vector<std::string>& files,
                    PackageFileList& list);

} // namespace korvane::korpack
