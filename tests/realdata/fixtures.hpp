#pragma once
// Small hand-made IONEX and GIRO files of the reader tests.
#include <string>

namespace vprf::testing {

// A header or map record: data in columns 1-60, the label from column 61.
inline std::string ionexRecord(const std::string& data, const std::string& label) {
  std::string line = data;
  line.resize(60, ' ');
  return line + label + "\n";
}

// Two 2-D maps, 00:00 and 02:00 on 2017-03-15, three latitude rows from 10
// north to the equator by 5 degrees, five longitudes 0 to 20 east by 5,
// exponent -1. Map 1 has a 9999 node at (5 N, 15 E); map 2 changes its
// exponent to -2 before its last row. An AUX DATA block, comments and an
// RMS map are passed over. Line numbers are given on the right.
inline std::string smallIonex() {
  std::string t;
  t += ionexRecord("     1.0            IONOSPHERE MAPS     GPS", "IONEX VERSION / TYPE");  // 1
  t += ionexRecord("hand-made", "PGM / RUN BY / DATE");                                     // 2
  t += ionexRecord("a small test file", "COMMENT");                                         // 3
  t += ionexRecord("  2017     3    15     0     0     0", "EPOCH OF FIRST MAP");           // 4
  t += ionexRecord("  2017     3    15     2     0     0", "EPOCH OF LAST MAP");            // 5
  t += ionexRecord("  7200", "INTERVAL");                                                   // 6
  t += ionexRecord("     2", "# OF MAPS IN FILE");                                          // 7
  t += ionexRecord("     2", "MAP DIMENSION");                                              // 8
  t += ionexRecord("   450.0 450.0   0.0", "HGT1 / HGT2 / DHGT");                           // 9
  t += ionexRecord("    10.0   0.0  -5.0", "LAT1 / LAT2 / DLAT");                           // 10
  t += ionexRecord("     0.0  20.0   5.0", "LON1 / LON2 / DLON");                           // 11
  t += ionexRecord("    -1", "EXPONENT");                                                   // 12
  t += ionexRecord("", "START OF AUX DATA");                                                // 13
  t += ionexRecord(" G01   1.234 x y", "PRN / BIAS / RMS");                               // 14
  t += ionexRecord("", "END OF AUX DATA");                                                  // 15
  t += ionexRecord("", "END OF HEADER");                                                    // 16
  t += ionexRecord("     1", "START OF TEC MAP");                                           // 17
  t += ionexRecord("  2017     3    15     0     0     0", "EPOCH OF CURRENT MAP");         // 18
  t += ionexRecord("    10.0   0.0  20.0   5.0 450.0", "LAT/LON1/LON2/DLON/H");             // 19
  t += "  100  110  120  130  140\n";                                                       // 20
  t += ionexRecord("     5.0   0.0  20.0   5.0 450.0", "LAT/LON1/LON2/DLON/H");             // 21
  t += "  200  210  220 9999  240\n";                                                       // 22
  t += ionexRecord("     0.0   0.0  20.0   5.0 450.0", "LAT/LON1/LON2/DLON/H");             // 23
  t += "  300  310  320  330  340\n";                                                       // 24
  t += ionexRecord("     1", "END OF TEC MAP");                                             // 25
  t += ionexRecord("     2", "START OF TEC MAP");                                           // 26
  t += ionexRecord("  2017     3    15     2     0     0", "EPOCH OF CURRENT MAP");         // 27
  t += ionexRecord("    10.0   0.0  20.0   5.0 450.0", "LAT/LON1/LON2/DLON/H");             // 28
  t += "  150  160  170  180  190\n";                                                       // 29
  t += ionexRecord("     5.0   0.0  20.0   5.0 450.0", "LAT/LON1/LON2/DLON/H");             // 30
  t += "  250  260  270  280  290\n";                                                       // 31
  t += ionexRecord("    -2", "EXPONENT");                                                   // 32
  t += ionexRecord("     0.0   0.0  20.0   5.0 450.0", "LAT/LON1/LON2/DLON/H");             // 33
  t += " 3500 3600 3700 3800 3900\n";                                                       // 34
  t += ionexRecord("     2", "END OF TEC MAP");                                             // 35
  t += ionexRecord("     1", "START OF RMS MAP");                                           // 36
  t += ionexRecord("  2017     3    15     0     0     0", "EPOCH OF CURRENT MAP");         // 37
  t += ionexRecord("    10.0   0.0  20.0   5.0 450.0", "LAT/LON1/LON2/DLON/H");             // 38
  t += "   10   10   10   10   10\n";                                                       // 39
  t += ionexRecord("     1", "END OF RMS MAP");                                             // 40
  t += ionexRecord("", "END OF FILE");                                                      // 41
  return t;
}

// A DIDBase export of one station with two extra characteristics among the
// columns; record 3 has no hmF2, record 4 a low confidence score, record 5
// is manually scaled, record 6 has an unknown score. Lines 9 to 14.
inline std::string smallGiro() {
  return "# Global Ionospheric Radio Observatory (GIRO)\n"          // 1
         "# Digital Ionogram DataBase (DIDBase)\n"                 // 2
         "# Location: GEO 51.6N 358.7E, URSI-Code RL052 CHILTON\n"  // 3
         "# Instrument: Digisonde, Model: DPS-4D\n"                // 4
         "# Query for measurement intervals of time:\n"            // 5
         "# 2017-03-15T00:00:00.000Z - 2017-03-15T02:00:00.000Z\n"  // 6
         "# CS is Autoscaling Confidence Score (from 0 to 100, 999 - manual scaling, -1 - unknown)\n"  // 7
         "#Time                     CS   foF2 QD   MUFD QD   hmF2 QD   foE QD\n"  // 8
         "2017-03-15T00:00:00.000Z  90  3.325 //  10.20 //  268.0 //    --- //\n"  // 9
         "2017-03-15T00:07:30.000Z  85  3.400 //  10.40 //  270.5 //   1.20 //\n"  // 10
         "2017-03-15T00:15:00.000Z  80  3.500 //  10.50 //    --- //    --- //\n"  // 11
         "2017-03-15T00:22:30.000Z  40  3.600 //  10.60 //  272.0 //    --- //\n"  // 12
         "2017-03-15T00:30:00.000Z 999  3.700 //  10.70 //  273.0 //    --- //\n"  // 13
         "2017-03-15T00:37:30.000Z  -1  3.800 //  10.80 //  274.0 //    --- //\n";  // 14
}

// A week of the public daily index file (Kp, ap, Ap, SN, F10.7), January
// 2020: a shortened header, 2020-01-09 missing, 2020-01-10 with F10.7 not
// yet known (-1) and 2020-01-11 with Kp8 not yet known. Line numbers on the
// right.
inline std::string smallIndexFile() {
  return "# PURPOSE: geomagnetic planetary three-hour index Kp and associated indices, solar indices\n"  // 1
         "# The format for each line is (i stands for integer, f for float):\n"                         // 2
         "#YYY MM DD  days  days_m  Bsr dB    Kp1    Kp2    Kp3    Kp4    Kp5    Kp6    Kp7    Kp8  ap1  "
         "ap2  ap3  ap4  ap5  ap6  ap7  ap8    Ap  SN F10.7obs F10.7adj D\n"                            // 3
         "2020 01 05 32146 32146.5 2543 18  0.333  0.667  1.000  0.333  0.000  0.333  0.667  1.000    2    "
         "3    4    2    0    2    3    4     3   0    71.6    69.3 2\n"                                // 4
         "2020 01 06 32147 32147.5 2543 19  1.333  1.667  2.000  1.000  0.667  0.333  0.333  0.000    5    "
         "6    7    4    3    2    2    0     4   0    72.0    69.7 2\n"                                // 5
         "2020 01 07 32148 32148.5 2543 20  2.333  3.000  2.667  2.000  1.333  1.000  0.667  0.333    9   "
         "15   12    7    5    4    3    2     7  11    73.4    71.1 2\n"                                // 6
         "2020 01 08 32149 32149.5 2543 21  0.667  0.333  0.000  0.000  0.333  0.667  1.000  1.333    3    "
         "2    0    0    2    3    4    5     2  12    74.8    72.4 2\n"                                // 7
         "2020 01 10 32151 32151.5 2543 23  0.000  0.000  0.333  0.333  0.000  0.000  0.333  0.667    0    "
         "0    2    2    0    0    2    3     1   0    -1.0    -1.0 1\n"                                // 8
         "2020 01 11 32152 32152.5 2543 24  0.333  0.333  0.667  1.000  1.333  0.667  0.333 -1.000    2    "
         "2    3    4    5    3    2   -1    -1   0    70.9    68.6 0\n";                               // 9
}

}  // namespace vprf::testing
