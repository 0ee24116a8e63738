// Checking a production as the player will load it: the two documents of a package, or the
// sources of a production folder through the package they become, so that problems and
// warnings name the author's file and line. Shared by 'korpack check' and 'korpack build'.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "data/package.h"

namespace korvane::korpack {

// Packs a production folder into `written` (command_build.cpp), leaving out the file at
// `output` (the package an earlier build left in the folder), with the KTX twins of its
// images when `twins` is set. Prints the failure and returns kFailure when a file cannot be
// read or converted.
int PackProductionFolder(const std::string& directory, const std::string& output,
                         const std::string& written, bool twins);

// What a check found: every problem, one line each, the first being what the player would
// end with, and the warnings.
struct ProductionReport {
    size_t problems = 0;
    size_t warnings = 0;
};

// Checks loading.xmlz and demo.xmlz of a package, each if it holds it, with every entry they
// name (images with their KTX twins, cube-map faces, mesh files), and prints every problem and
// then every warning on standard error.
ProductionReport CheckPackageDocuments(std::FILE* package);

// Checks loading.xml and demo.xml of a production folder, each if it is there, against the
// package built from the folder; lines name DIR/demo.xml and the line. A document that
// cannot be read counts as a problem.
ProductionReport CheckFolderDocuments(const std::string& directory, std::FILE* package);

// korpack build: packs the folder under a hidden name beside OUT (with KTX twins when asked),
// checks it, and renames it to OUT only when the player can play it; otherwise nothing is
// written.
int BuildCheckedPackage(const std::string& directory, const std::string& output, bool twins);

// korpack check DIR: the folder packed into a temporary file, checked, the file removed.
int CheckProductionFolder(const std::string& directory);

// Whether a path names a folder (a production folder rather than a package).
bool IsFolder(const std::string& path);

} // namespace korvane::korpack
