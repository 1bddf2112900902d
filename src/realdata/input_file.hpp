#pragma once
// Input files as the data centres distribute them: plain, gzip (.gz) or
// compress (.Z). The kind is told by the content's first bytes, never by the
// name, so a renamed or unpacked file reads alike.
#include <string>

namespace vprf {

// The whole uncompressed content of a file. A file that cannot be read
// throws InputError "Cannot open file 'NAME': <system reason>"; a damaged or
// truncated gzip or compress file throws InputError
// "NAME: damaged compressed file: <reason>".
std::string readInputFile(const std::string& name);

// The same for the bytes of a file already in memory, reported under `name`.
std::string uncompressedContent(std::string bytes, const std::string& name);

}  // namespace vprf
