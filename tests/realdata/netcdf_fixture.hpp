#pragma once
// Small netCDF files of the observation reader's tests, written with
// netCDF-C.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <map>
#include <string>
#include <vector>

namespace vprf::testing {

// A small ionPrf-like file written with netCDF-C: the global attributes and
// float variables given, each over a dimension of its own length (with a
// _FillValue of -999 and a valid_range of +-1e9); returns the name.
struct Variable {
  std::string name;
  std::vector<float> values;
};
inline std::string writeNetcdf(const std::string& name, const std::map<std::string, double>& attributes,
                               const std::vector<Variable>& variables) {
  int id = 0;
  EXPECT_EQ(nc_create(name.c_str(), NC_CLOBBER, &id), NC_NOERR);
  std::vector<int> ids;
  for (const Variable& v : variables) {
    int dim = 0, var = 0;
    nc_def_dim(id, ("n_" + v.name).c_str(), v.values.size(), &dim);
    nc_def_var(id, v.name.c_str(), NC_FLOAT, 1, &dim, &var);
    const float fill = -999.0f;
    nc_put_att_float(id, var, "_FillValue", NC_FLOAT, 1, &fill);
    const float range[2] = {-1e9f, 1e9f};
    nc_put_att_float(id, var, "valid_range", NC_FLOAT, 2, range);
    ids.push_back(var);
  }
  for (const auto& [key, value] : attributes) {
    if (key == "second") nc_put_att_double(id, NC_GLOBAL, key.c_str(), NC_DOUBLE, 1, &value);
    else {
      const int whole = static_cast<int>(value);
      nc_put_att_int(id, NC_GLOBAL, key.c_str(), NC_INT, 1, &whole);
    }
  }
  nc_enddef(id);
  for (std::size_t k = 0; k < variables.size(); ++k) nc_put_var_float(id, ids[k], variables[k].values.data());
  EXPECT_EQ(nc_close(id), NC_NOERR);
  return name;
}

}  // namespace vprf::testing
