// SPDX-License-Identifier: MIT
// iiwggen - writes invented but realistic IIWG data files.
//
// The values follow a simple model of the ionosphere (sun elevation, season, solar cycle,
// sporadic E, spread F, equipment outages) so that the files look like a real station's
// hourly tables. All arithmetic is integer and the random numbers come from our own
// splitmix64, so a given seed gives byte-identical files on every platform and compiler.
// Every line ends with CR LF, the last one too.
//
// Usage:
//   iiwggen [options] FILE             one station-year (one block per month) into FILE
//   iiwggen --archive N [options] DIR  N station-year files DIR/STN001.IIW, DIR/STN002.IIW, ...
//   iiwggen --catalogue FILE           the station catalogue (iondcat.srt) of the built-in
//                                      stations
//   iiwggen --list                     the built-in stations and characteristics
//
// Options:
//   --seed S           random seed (default 1)
//   --station NAME     station name; a built-in station also supplies code and coordinates
//                      (default JULIUSRUH)
//   --code CODE        station code, up to 5 characters
//   --lat DEG          latitude north, -90..90
//   --lon DEG          longitude east
//   --meridian N       standard meridian of the station's time (default 0, UT)
//   --info1 TEXT       scaling type, up to 10 characters (default "Manual")
//   --info2 TEXT       editing state, up to 10 characters (default "Edited")
//   --sounder TEXT     sounder name, up to 30 characters (default "DPS-4D")
//   --year Y           (default 2023)
//   --chars N          the first N (1..24) characteristics of the built-in list (default 6;
//                      24 with --archive)
//   --codes LIST       these characteristics, by URSI code, in this order (e.g. 0,3,16)
//   --months LIST      months, e.g. 1-12 (default), 6, 1-3,10
//   --unknown M        write month M's block with latitude and longitude -1.0 (repeatable)
//   --days N           N days in every block instead of the month's length (1..31)
//   --keys-per-day N   hourly keys 0, 10000, ... for the first N hours (0..24, default 24)
//
// Archive file i (from 1) holds built-in station (i-1) mod S of the S stations, year Y minus
// (i-1)/S, seed S0+i where S0 is --seed, and has month ((i-1) mod 12)+1 with unknown
// coordinates (unless --unknown is given, which then applies to every file). The same file
// is obtained on its own with the corresponding --station, --year, --seed and --unknown.
//
// The sample data in examples/ was made by the command lines in .ci/check-samples, which CI
// runs again to see that this generator still makes it byte for byte.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "iiwg/characteristic_table.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Built-in tables

struct Station {
  std::string_view name;
  std::string_view code;
  int lat10;  // tenths of a degree north
  int lon10;  // tenths of a degree east, 0..3600
};

constexpr std::array<Station, 27> kStations = {{
    {"JULIUSRUH", "JR055", 546, 134},
    {"CHILTON", "RL052", 516, 3587},
    {"DOURBES", "DB049", 501, 46},
    {"PRUHONICE", "PQ052", 500, 146},
    {"ROME", "RO041", 419, 125},
    {"ATHENS", "AT138", 380, 235},
    {"EL ARENOSILLO", "EA036", 371, 3533},
    {"GIBILMANNA", "GM037", 379, 140},
    {"BOULDER", "BC840", 400, 2547},
    {"BERMUDA", "BJJ32", 322, 2956},
    {"POKER FLAT", "PF765", 651, 2126},
    {"BOA VISTA", "BVJ03", 29, 2993},
    {"BELEM", "BLJ03", -15, 3115},
    {"SAO LUIS", "SAA0K", -26, 3158},
    {"FORTALEZA", "FZA0M", -37, 3215},
    {"CAMPO GRANDE", "CGK21", -205, 3054},
    {"CACHOEIRA PAULISTA", "CAJ2M", -227, 3150},
    {"SANTA MARIA", "SMK29", -297, 3062},
    {"TUCUMAN", "TNJ20", -269, 2946},
    {"BAHIA BLANCA", "BHB01", -387, 2977},
    {"DARWIN", "", -125, 1310},
    {"TOWNSVILLE", "", -196, 1469},
    {"CANBERRA", "", -353, 1490},
    {"HOBART", "", -429, 1473},
    {"MACQUARIE ISLAND", "", -545, 1590},
    {"HERMANUS", "", -344, 192},
    {"GRAHAMSTOWN", "", -333, 265},
}};

// Every characteristic the model produces; the first ones are those most stations scale.
enum Ch {
  kFoF2,
  kM3000F2,
  kHF,
  kFoE,
  kFoEs,
  kFmin,
  kFxF2,
  kHF2,
  kMuf3000F2,
  kFoF1,
  kM3000F1,
  kHE,
  kFbEs,
  kHEs,
  kFxF1,
  kHF1,
  kMuf3000F1,
  kFoE2,
  kFxEs,
  kFtEs,
  kHpF2,
  kDfs,
  kFoF15,
  kHE2,
  kChCount
};

// The URSI code of each, indexed by Ch; names and units texts are the format library's.
constexpr std::array<std::int16_t, kChCount> kCodes = {
    0, 3, 16, 20, 30, 42, 1, 4, 7, 10, 13, 24, 32, 34, 11, 14, 17, 22, 31, 33, 5, 57, 40, 26,
};

std::string NameOf(Ch ch) {
  return StandardIIWGName(kCodes[ch]).CStr();
}

// The units text that belongs to the characteristic's name in IIWG files.
std::string UnitsOf(Ch ch) {
  return StandardIIWGNameToUnits(StandardIIWGName(kCodes[ch])).CStr();
}

// Smoothed sunspot number over one solar cycle, by year modulo 11 (2020 = minimum).
constexpr std::array<int, 11> kSolarCycle = {9, 30, 80, 125, 150, 135, 95, 60, 35, 18, 10};

bool IsLeap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  constexpr std::array<int, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : days[month - 1];
}

int DayOfYear(int year, int month, int day) {
  int doy = day;
  for (int m = 1; m < month; ++m)
    doy += DaysInMonth(year, m);
  return doy;
}

// ---------------------------------------------------------------------------------------------
// Deterministic random numbers and integer trigonometry

class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}

  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // 0 .. n-1, for 0 < n < 2^32.
  int Below(int n) {
    return static_cast<int>(((Next() >> 32) * static_cast<std::uint64_t>(n)) >> 32);
  }
  bool Chance(int perMille) { return Below(1000) < perMille; }
  // Roughly bell-shaped in -amp .. amp.
  int Noise(int amp) { return (Below(2 * amp + 1) + Below(2 * amp + 1) - 2 * amp) / 2; }

 private:
  std::uint64_t state_;
};

std::uint64_t Mix(std::uint64_t a, std::uint64_t b) {
  Rng r(a * 0xD1B54A32D192ED03ULL + b);
  return r.Next();
}

// sin of an angle in tenths of a degree, scaled by 10000 (Bhaskara's approximation, good to
// about 0.2 %, which is plenty for invented data and needs no floating point).
int SinTenths(int x) {
  x %= 3600;
  if (x < 0) x += 3600;
  int sign = 1;
  if (x >= 1800) {
    x -= 1800;
    sign = -1;
  }
  const std::int64_t p = static_cast<std::int64_t>(x) * (1800 - x);
  return sign * static_cast<int>(40000 * p / (4050000 - p));
}

int CosTenths(int x) {
  return SinTenths(x + 900);
}

std::int64_t ISqrt(std::int64_t v) {
  if (v <= 0) return 0;
  std::int64_t r = 0;
  std::int64_t bit = std::int64_t{1} << 62;
  while (bit > v)
    bit >>= 2;
  while (bit != 0) {
    if (v >= r + bit) {
      v -= r + bit;
      r = (r >> 1) + bit;
    } else {
      r >>= 1;
    }
    bit >>= 2;
  }
  return r;
}

// Fourth root of s/10000, scaled by 10000.
int Root4(int s) {
  if (s <= 0) return 0;
  return static_cast<int>(ISqrt(ISqrt(std::int64_t{s} * 10000) * 10000));
}

// cos of the solar zenith angle, scaled by 10000 (negative below the horizon).
int CosZenith(int lat10, int decl10, int localMinutes) {
  const int hourAngle10 = (localMinutes - 720) * 5 / 2;
  const std::int64_t a = std::int64_t{SinTenths(lat10)} * SinTenths(decl10);
  const std::int64_t b =
      std::int64_t{CosTenths(lat10)} * CosTenths(decl10) / 10000 * CosTenths(hourAngle10);
  return static_cast<int>((a + b) / 10000);
}

// ---------------------------------------------------------------------------------------------
// The model of one block

struct Value {
  int number = -1;  // -1: no numeric value
  char qualifying = ' ';
  char descriptive = ' ';
};

Value Num(int n, int lo, int hi) {
  return Value{std::clamp(n, lo, hi), ' ', ' '};
}
Value Missing(char reason = ' ') {
  return Value{-1, ' ', reason};
}

using Slot = std::array<Value, kChCount>;

// A station as written into a file; unlike the built-in table it owns its texts.
struct StationEntry {
  std::string name;
  std::string code;
  int lat10 = 0;
  int lon10 = 0;
};

StationEntry Entry(const Station& s) {
  return {std::string(s.name), std::string(s.code), s.lat10, s.lon10};
}

struct BlockPlan {
  StationEntry station;
  int headerNumber = 0;
  std::string info1, info2, info3;
  int year = 2023;
  int month = 1;
  int days = 0;  // 0: the month's length
  int keysPerDay = 24;
  bool unknownCoordinates = false;
  std::uint64_t seed = 1;
};

struct Block {
  int days = 0;
  int keysPerDay = 0;
  std::vector<Slot> slots;  // day-major, keysPerDay per day
};

Block Simulate(const BlockPlan& plan) {
  Block block;
  block.days = plan.days > 0 ? plan.days : DaysInMonth(plan.year, plan.month);
  block.keysPerDay = plan.keysPerDay;
  block.slots.resize(static_cast<std::size_t>(block.days) * block.keysPerDay);

  Rng rng(Mix(plan.seed, static_cast<std::uint64_t>(plan.year) * 100 + plan.month));
  const int lat = plan.station.lat10;
  const int weight = std::min(std::abs(lat), 600);  // winter anomaly grows with latitude
  const int sunspots =
      std::max(0, kSolarCycle[((plan.year - 2020) % 11 + 11) % 11] + rng.Noise(12));

  // Equipment outages: the whole sounder is off, every characteristic is missing.
  std::vector<std::pair<int, int>> outages;
  const int outageCount = rng.Chance(450) ? 1 + rng.Below(2) : 0;
  for (int i = 0; i < outageCount; ++i) {
    const int start = rng.Below(static_cast<int>(block.slots.size()) + 1);
    outages.emplace_back(start, start + 1 + rng.Below(30));
  }

  bool esBefore = false;
  for (int day = 1; day <= block.days; ++day) {
    const int doy = DayOfYear(plan.year, plan.month, 1) + day - 1;
    const int decl = 234 * SinTenths(3600 * (doy - 81) / 365) / 10000;
    const int localDecl = lat >= 0 ? decl : -decl;  // > 0 in the station's summer
    const int anomaly = 1000 - localDecl * 11 / 10 * weight / 600;
    const bool storm = rng.Chance(30);
    const int dayFactor = storm ? 720 + rng.Below(80) : 1000 + rng.Noise(90);
    const int esActivity = rng.Below(150) + std::max(localDecl, 0) * 350 / 234;

    for (int key = 0; key < block.keysPerDay; ++key) {
      Slot& v = block.slots[static_cast<std::size_t>(day - 1) * block.keysPerDay + key];
      const int local = ((key * 60 + plan.station.lon10 * 2 / 5) % 1440 + 1440) % 1440;
      const int c = CosZenith(lat, decl, local);
      const int cLag = CosZenith(lat, decl, (local + 1440 - 90) % 1440);
      const int sF2 = std::clamp((cLag + 1500) * 10000 / 11500, 0, 10000);
      const int fF2 = Root4(sF2);
      const bool night = c < -1000;

      // F2 layer
      const int nightLevel = 22 + sunspots / 8;
      const int amplitude = 30 + sunspots * 45 / 100;
      int foF2 = nightLevel + amplitude * fF2 / 10000 * anomaly / 1000;
      foF2 = foF2 * dayFactor / 1000 * (1000 + rng.Noise(40)) / 1000;
      foF2 = std::clamp(foF2, 15, 150);
      const int m3000 = std::clamp(285 + 45 * fF2 / 10000 - sunspots / 6 + rng.Noise(12), 250, 400);
      v[kFoF2] = Num(foF2, 15, 150);
      v[kFxF2] = Num(foF2 + 6 + rng.Below(3), 20, 160);
      v[kM3000F2] = Num(m3000, 250, 400);
      v[kMuf3000F2] = Num(foF2 * m3000 / 100, 40, 600);
      const int hF = 255 + sunspots / 5 - 45 * fF2 / 10000 + rng.Noise(12) + (storm ? 25 : 0);
      v[kHF] = Num(hF, 180, 400);
      v[kHpF2] = Num(290 + sunspots / 2 + 40 * (10000 - fF2) / 10000 + rng.Noise(15), 250, 500);

      // F1 layer, only with the sun high enough
      const int f1 = Root4(c);
      const bool f1Present = c >= 3500 && rng.Chance(c >= 5000 ? 750 : 400);
      if (f1Present) {
        const int foF1 =
            std::min((420 + sunspots * 3 / 2) * f1 / 10000 + rng.Noise(10), foF2 * 10 - 30);
        const int m3000F1 = std::clamp(370 + 30 * f1 / 10000 + rng.Noise(10), 330, 440);
        v[kFoF1] = Num(foF1, 250, 700);
        v[kFxF1] = Num(foF1 + 65 + rng.Below(10), 300, 800);
        v[kM3000F1] = Num(m3000F1, 330, 440);
        v[kMuf3000F1] = Num(foF1 * m3000F1 / 1000, 80, 300);
        v[kHF1] = Num(215 - 25 * f1 / 10000 + rng.Noise(8), 160, 240);
        v[kHF2] = Num(hF + 30 + rng.Below(40), 200, 400);
      } else {
        const char reason = c >= 3000 && rng.Chance(150) ? 'L' : ' ';
        v[kFoF1] = v[kFxF1] = v[kM3000F1] = v[kMuf3000F1] = Missing(reason);
        v[kHF1] = v[kHF2] = Missing();
      }

      // E layer
      int foE = -1;
      if (c >= 500) {
        const std::int64_t t = std::int64_t{18000 + 144 * sunspots} * c / 100;
        foE = static_cast<int>(9 * ISqrt(ISqrt(t * 100000000)) / 100) + rng.Noise(6);
        v[kFoE] = Num(foE, 100, 450);
        const int hE = 118 - 15 * f1 / 10000 + rng.Noise(4);
        v[kHE] = Num(hE, 90, 130);
        if (rng.Chance(30)) {
          v[kFoE2] = Num(foE + 40 + rng.Below(60), 150, 550);
          v[kHE2] = Num(hE + 25 + rng.Below(30), 120, 180);
        } else {
          v[kFoE2] = v[kHE2] = Missing();
        }
        if (f1Present && rng.Chance(60)) {
          v[kFoF15] = Num((foE + v[kFoF1].number) / 2, 150, 600);
        } else {
          v[kFoF15] = Missing();
        }
        if (rng.Chance(5)) v[kFoE] = Missing('B');
      } else {
        v[kFoE] = Missing(c >= 0 && rng.Chance(300) ? 'G' : ' ');
        v[kHE] = v[kFoE2] = v[kHE2] = v[kFoF15] = Missing();
      }

      // Lower frequency limit
      if (night && rng.Chance(100)) {
        v[kFmin] = Value{10, 'E', 'E'};
      } else {
        v[kFmin] = Num(12 + 14 * f1 / 10000 + rng.Noise(3), 10, 45);
      }

      // Sporadic E: comes in events of a few hours, mostly in summer
      const int esChance = 50 + esActivity + (c > 0 ? 80 : 0) + (esBefore ? 350 : 0);
      esBefore = rng.Chance(std::min(esChance, 900));
      if (esBefore) {
        const int spread = c > 0 ? 70 : 40;
        int foEs =
            15 + std::min(rng.Below(spread), rng.Below(spread)) + std::max(localDecl, 0) / 20;
        if (foE >= 0) foEs = std::max(foEs, foE / 10 + 2);
        const int fbEs = std::max(15, foEs * (50 + rng.Below(40)) / 100);
        v[kFoEs] = Num(foEs, 15, 150);
        v[kFbEs] = Num(fbEs, 15, 150);
        v[kFtEs] = Num(foEs + rng.Below(12), 15, 160);
        v[kFxEs] = Num(foEs + 6 + rng.Below(3), 20, 160);
        v[kHEs] = Num(100 + rng.Below(25), 90, 140);
        if (fbEs >= foF2) {
          for (Ch ch : {kFoF2, kFxF2, kM3000F2, kMuf3000F2, kHF, kHpF2})
            v[ch] = Missing('A');
        }
      } else {
        v[kFoEs] = v[kFbEs] = v[kFtEs] = v[kFxEs] = v[kHEs] = Missing();
      }

      // Spread F at night
      if (night && rng.Chance(storm ? 600 : 200)) {
        v[kDfs] = Num(3 + rng.Below(15), 1, 40);
        if (v[kFoF2].number >= 0) {
          if (rng.Chance(120)) {
            v[kFoF2] = Missing('F');
          } else {
            v[kFoF2].descriptive = 'F';
            if (rng.Chance(300)) v[kFoF2].qualifying = 'U';
          }
        }
      } else {
        v[kDfs] = Missing();
      }

      // The scaler's marks: uncertain, interpolated, interference
      for (Value& value : v) {
        const int r = rng.Below(1000);
        if (value.number < 0) continue;
        if (r < 40) {
          value.qualifying = 'U';
        } else if (r < 48) {
          value.qualifying = 'I';
        } else if (r < 53) {
          value = Missing('S');
        }
      }
    }
  }

  for (auto [start, end] : outages) {
    for (int i = start; i < end && i < static_cast<int>(block.slots.size()); ++i) {
      block.slots[static_cast<std::size_t>(i)].fill(Missing('C'));
    }
  }
  return block;
}

// ---------------------------------------------------------------------------------------------
// Writing

void Right(std::string& out, std::string_view text, std::size_t width) {
  if (text.size() < width) out.append(width - text.size(), ' ');
  out.append(text);
}

void Left(std::string& out, std::string_view text, std::size_t width) {
  out.append(text);
  if (text.size() < width) out.append(width - text.size(), ' ');
}

void Int(std::string& out, long value, std::size_t width) {
  Right(out, std::to_string(value), width);
}

void Tenths(std::string& out, int tenths, std::size_t width) {
  const int magnitude = std::abs(tenths);
  std::string text = (tenths < 0 ? "-" : "") + std::to_string(magnitude / 10) + "." +
                     std::to_string(magnitude % 10);
  Right(out, text, width);
}

void Field(std::string& out, const Value& v) {
  char field[5] = {' ', ' ', ' ', ' ', v.descriptive};
  if (v.number >= 0) {
    const int n = std::min(v.number, 999);
    field[0] = static_cast<char>('0' + n / 100);
    field[1] = static_cast<char>('0' + n / 10 % 10);
    field[2] = static_cast<char>('0' + n % 10);
    field[3] = v.qualifying;
  }
  out.append(field, 5);
}

void EndLine(std::string& out) {
  out.append("\r\n");
}

// Packs count fields, perLine to a line; emit(i) appends field i.
template <typename Emit>
void Packed(std::string& out, std::size_t count, std::size_t perLine, Emit emit) {
  for (std::size_t i = 0; i < count; ++i) {
    emit(i);
    if ((i + 1) % perLine == 0 || i + 1 == count) EndLine(out);
  }
}

// The six statistics lines of one characteristic: medians, counts, upper and lower quartiles,
// upper and lower deciles of every key over the days of the month.
void ClosingLines(std::string& out, const Block& block, Ch ch) {
  std::vector<std::vector<int>> byKey(static_cast<std::size_t>(block.keysPerDay));
  for (std::size_t i = 0; i < block.slots.size(); ++i) {
    const Value& v = block.slots[i][ch];
    if (v.number >= 0) byKey[i % byKey.size()].push_back(v.number);
  }
  for (auto& values : byKey)
    std::sort(values.begin(), values.end());
  auto quantile = [](const std::vector<int>& sorted, int percent) {
    if (sorted.empty()) return Missing();
    const std::size_t n = sorted.size() - 1;
    return Value{sorted[(n * static_cast<std::size_t>(percent) + 50) / 100], ' ', ' '};
  };
  constexpr std::array<int, 6> percents = {50, -1, 75, 25, 90, 10};
  for (int percent : percents) {
    for (const auto& values : byKey) {
      Field(out, percent < 0 ? Value{static_cast<int>(values.size()), ' ', ' '}
                             : quantile(values, percent));
    }
    EndLine(out);
  }
}

void WriteBlock(std::string& out, const BlockPlan& plan, const std::vector<Ch>& chars) {
  const Block block = Simulate(plan);
  const std::size_t keys = block.slots.size();

  Left(out, plan.station.name, 30);
  Right(out, plan.station.code, 5);
  Int(out, plan.headerNumber, 4);
  Tenths(out, plan.unknownCoordinates ? -10 : plan.station.lat10, 5);
  Tenths(out, plan.unknownCoordinates ? -10 : plan.station.lon10, 5);
  Right(out, plan.info1, 10);
  Right(out, plan.info2, 10);
  Right(out, plan.info3, 30);
  EndLine(out);

  // All 25 day fields are always written, and the continuation line is always present, so
  // that blocks of any length read back.
  Int(out, plan.year, 4);
  Int(out, plan.month, 4);
  Int(out, block.days, 4);
  Int(out, static_cast<long>(chars.size()), 4);
  Int(out, static_cast<long>(keys), 4);
  for (int day = 1; day <= 25; ++day)
    Int(out, day <= block.days ? block.keysPerDay : 0, 4);
  EndLine(out);
  for (int day = 26; day <= block.days; ++day)
    Int(out, block.keysPerDay, 4);
  EndLine(out);

  Packed(out, chars.size(), 12, [&](std::size_t i) { Right(out, NameOf(chars[i]), 10); });
  Packed(out, chars.size(), 12, [&](std::size_t i) { Right(out, UnitsOf(chars[i]), 10); });
  Packed(out, chars.size(), 60, [&](std::size_t i) {
    const int code = kCodes[chars[i]];
    out.push_back(static_cast<char>('0' + code / 10));
    out.push_back(static_cast<char>('0' + code % 10));
  });

  if (keys == 0) EndLine(out);
  Packed(out, keys, 20, [&](std::size_t i) {
    Int(out, static_cast<long>(i % static_cast<std::size_t>(block.keysPerDay)) * 10000, 6);
  });

  for (Ch ch : chars) {
    Packed(out, keys, 24, [&](std::size_t i) { Field(out, block.slots[i][ch]); });
    ClosingLines(out, block, ch);
  }
}

struct FilePlan {
  StationEntry station;
  int headerNumber = 0;
  std::string info1 = "Manual";
  std::string info2 = "Edited";
  std::string info3 = "DPS-4D";
  int year = 2023;
  std::vector<int> months;
  std::vector<int> unknownMonths;
  int days = 0;
  int keysPerDay = 24;
  std::uint64_t seed = 1;
  std::vector<Ch> chars;
};

std::string StationYear(const FilePlan& file) {
  std::string out;
  out.reserve(1 << 21);
  for (int month : file.months) {
    BlockPlan block;
    block.station = file.station;
    block.headerNumber = file.headerNumber;
    block.info1 = file.info1;
    block.info2 = file.info2;
    block.info3 = file.info3;
    block.year = file.year;
    block.month = month;
    block.days = file.days;
    block.keysPerDay = file.keysPerDay;
    block.unknownCoordinates = std::find(file.unknownMonths.begin(), file.unknownMonths.end(),
                                         month) != file.unknownMonths.end();
    block.seed = file.seed;
    WriteBlock(out, block, file.chars);
  }
  return out;
}

// One line per station: name in columns 1-29, colatitude in tenths in 30-33, longitude east
// in tenths in 34-37.
std::string Catalogue() {
  std::vector<Station> sorted(kStations.begin(), kStations.end());
  std::sort(sorted.begin(), sorted.end(),
            [](const Station& a, const Station& b) { return a.name < b.name; });
  std::string out;
  for (const Station& s : sorted) {
    Left(out, s.name, 29);
    Int(out, 900 - s.lat10, 4);
    Int(out, s.lon10, 4);
    EndLine(out);
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Command line

[[noreturn]] void Fail(const std::string& message) {
  std::cerr << "iiwggen: " << message << "\n";
  // NOLINTNEXTLINE(concurrency-mt-unsafe): the generator has one thread
  std::exit(1);
}

bool WriteFile(const std::filesystem::path& path, const std::string& data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(f);
}

long ParseInt(std::string_view text, long lo, long hi, std::string_view what) {
  std::string s(text);
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || *end != '\0' || v < lo || v > hi) {
    Fail("bad " + std::string(what) + ": " + s);
  }
  return v;
}

int ParseTenths(std::string_view text, int lo10, int hi10, std::string_view what) {
  std::string s(text);
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  const long tenths = s.empty() || *end != '\0' ? lo10 - 1 : std::lround(v * 10);
  if (tenths < lo10 || tenths > hi10) Fail("bad " + std::string(what) + ": " + s);
  return static_cast<int>(tenths);
}

// "1-3,10" -> 1 2 3 10
std::vector<int> ParseList(std::string_view text, int lo, int hi, std::string_view what) {
  std::vector<int> result;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    const std::size_t comma = std::min(text.find(',', pos), text.size());
    const std::string_view item = text.substr(pos, comma - pos);
    const std::size_t dash = item.find('-');
    const int first = static_cast<int>(ParseInt(item.substr(0, dash), lo, hi, what));
    const int last = dash == std::string_view::npos
                         ? first
                         : static_cast<int>(ParseInt(item.substr(dash + 1), lo, hi, what));
    if (last < first) Fail("bad " + std::string(what) + ": " + std::string(item));
    for (int v = first; v <= last; ++v)
      result.push_back(v);
    pos = comma + 1;
  }
  return result;
}

void Usage() {
  std::cerr << "usage: iiwggen [options] FILE\n"
               "       iiwggen --archive N [options] DIR\n"
               "       iiwggen --catalogue FILE\n"
               "       iiwggen --list\n"
               "options: --seed S  --station NAME  --code CODE  --lat DEG  --lon DEG\n"
               "         --meridian N  --info1 TEXT  --info2 TEXT  --sounder TEXT  --year Y\n"
               "         --chars N  --codes LIST  --months LIST  --unknown M  --days N\n"
               "         --keys-per-day N\n";
}

void List() {
  for (const Station& s : kStations) {
    std::string line;
    Left(line, s.name, 20);
    Left(line, s.code, 6);
    Tenths(line, s.lat10, 6);
    Tenths(line, s.lon10, 7);
    std::cout << line << "\n";
  }
  for (int i = 0; i < kChCount; ++i) {
    const Ch ch = static_cast<Ch>(i);
    std::string line;
    Int(line, i + 1, 2);
    line += "  ";
    Int(line, kCodes[ch], 2);
    line += "  ";
    Left(line, NameOf(ch), 10);
    line += '\'';
    line += UnitsOf(ch);
    line += '\'';
    std::cout << line << "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  FilePlan file;
  std::optional<std::string> stationName, code;
  std::optional<int> lat10, lon10, charCount;
  std::optional<std::vector<int>> codes;
  std::optional<long> archive;
  std::optional<std::string> catalogue;
  std::vector<std::string_view> positional;

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    auto value = [&]() -> std::string_view {
      if (i + 1 >= args.size()) Fail("missing value after " + std::string(a));
      return args[++i];
    };
    if (a == "-h" || a == "--help" || a == "-?") {
      Usage();
      return 0;
    } else if (a == "--list") {
      List();
      return 0;
    } else if (a == "--seed") {
      file.seed = static_cast<std::uint64_t>(ParseInt(value(), 0, 2000000000L, "seed"));
    } else if (a == "--station") {
      stationName = std::string(value());
    } else if (a == "--code") {
      code = std::string(value());
    } else if (a == "--lat") {
      lat10 = ParseTenths(value(), -900, 900, "latitude");
    } else if (a == "--lon") {
      lon10 = ParseTenths(value(), -1800, 3600, "longitude");
    } else if (a == "--meridian") {
      file.headerNumber = static_cast<int>(ParseInt(value(), -999, 9999, "meridian"));
    } else if (a == "--info1") {
      file.info1 = value();
    } else if (a == "--info2") {
      file.info2 = value();
    } else if (a == "--sounder") {
      file.info3 = value();
    } else if (a == "--year") {
      file.year = static_cast<int>(ParseInt(value(), 1000, 9999, "year"));
    } else if (a == "--chars") {
      charCount = static_cast<int>(ParseInt(value(), 1, kChCount, "number of characteristics"));
    } else if (a == "--codes") {
      codes = ParseList(value(), 0, 89, "characteristic code");
    } else if (a == "--months") {
      file.months = ParseList(value(), 1, 12, "month");
    } else if (a == "--unknown") {
      file.unknownMonths.push_back(static_cast<int>(ParseInt(value(), 1, 12, "month")));
    } else if (a == "--days") {
      file.days = static_cast<int>(ParseInt(value(), 1, 31, "number of days"));
    } else if (a == "--keys-per-day") {
      file.keysPerDay = static_cast<int>(ParseInt(value(), 0, 24, "keys per day"));
    } else if (a == "--archive") {
      archive = ParseInt(value(), 1, 99999, "number of files");
    } else if (a == "--catalogue") {
      catalogue = std::string(value());
    } else if (a.size() > 1 && a[0] == '-') {
      Usage();
      Fail("unknown option " + std::string(a));
    } else {
      positional.push_back(a);
    }
  }

  if (catalogue) {
    if (!WriteFile(*catalogue, Catalogue())) Fail("cannot write " + *catalogue);
    return 0;
  }
  if (positional.size() != 1) {
    Usage();
    return 1;
  }

  if (file.months.empty()) {
    for (int m = 1; m <= 12; ++m)
      file.months.push_back(m);
  }
  if (codes) {
    for (int c : *codes) {
      auto it = std::find(kCodes.begin(), kCodes.end(), c);
      if (it == kCodes.end()) Fail("no model for characteristic code " + std::to_string(c));
      file.chars.push_back(static_cast<Ch>(it - kCodes.begin()));
    }
  } else {
    const int n = charCount.value_or(archive ? kChCount : 6);
    for (int i = 0; i < n; ++i)
      file.chars.push_back(static_cast<Ch>(i));
  }
  if (file.info1.size() > 10 || file.info2.size() > 10 || file.info3.size() > 30) {
    Fail("station texts are limited to 10, 10 and 30 characters");
  }

  if (archive) {
    if (stationName || code || lat10 || lon10)
      Fail("--archive takes its stations from the built-in list");
    const std::filesystem::path dir(positional[0]);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::vector<int> unknown = file.unknownMonths;
    const std::uint64_t seed = file.seed;
    const int year = file.year;
    for (long i = 1; i <= *archive; ++i) {
      const std::size_t index = static_cast<std::size_t>(i - 1) % kStations.size();
      file.station = Entry(kStations[index]);
      file.year = year - static_cast<int>(static_cast<std::size_t>(i - 1) / kStations.size());
      file.seed = seed + static_cast<std::uint64_t>(i);
      file.unknownMonths =
          unknown.empty() ? std::vector<int>{static_cast<int>((i - 1) % 12) + 1} : unknown;
      char name[32];
      std::snprintf(name, sizeof name, "STN%03ld.IIW", i);
      if (!WriteFile(dir / name, StationYear(file))) Fail("cannot write " + (dir / name).string());
    }
    return 0;
  }

  const std::string name = stationName.value_or("JULIUSRUH");
  auto known = std::find_if(kStations.begin(), kStations.end(),
                            [&](const Station& s) { return s.name == name; });
  if (known != kStations.end()) file.station = Entry(*known);
  if (name.size() > 30) Fail("station name longer than 30 characters");
  file.station.name = name;
  if (code) {
    if (code->size() > 5) Fail("station code longer than 5 characters");
    file.station.code = *code;
  }
  if (lat10) file.station.lat10 = *lat10;
  if (lon10) file.station.lon10 = *lon10;
  if (known == kStations.end() && (!lat10 || !lon10)) {
    Fail("station " + name + " is not built in; give --lat and --lon");
  }

  const std::string out(positional[0]);
  if (!WriteFile(out, StationYear(file))) Fail("cannot write " + out);
  return 0;
}
