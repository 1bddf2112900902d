#pragma once
// Files written whole, with every write, flush and close checked: a failed
// write (a full disk) is an OutputError "Output error on file 'NAME':
// <system reason>", never a silent success.
#include <string>

namespace vprf {

void writeWholeFile(const std::string& name, const std::string& text);

}  // namespace vprf
