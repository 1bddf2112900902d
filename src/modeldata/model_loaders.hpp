#pragma once
// The six model data loaders, in the order the run calls them: index table
// (VPRF.SFK), scale-height and transition models (VPRF.CF4, VPRF.CF5),
// three-input model (VPRF.CF3), latitude map (VPRF.LAT), term model
// (VPRF.CF6). Each tests that its file exists, reports a missing one on the
// console, reads it through the unit given and releases the unit again.
#include "modeldata/index_table_file.hpp"
#include "modeldata/latitude_map_file.hpp"
#include "modeldata/tensor_model_file.hpp"
#include "modeldata/term_model_file.hpp"
