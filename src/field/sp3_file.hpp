#pragma once
// The SP3 orbit reader is realdata/sp3_file.hpp; the Python module's
// binding still includes it by this name.
#include "realdata/sp3_file.hpp"
