// SPDX-License-Identifier: MIT
// The universal time of a value: its block's date and its key, a time of day
// written HHMMSS in the station's time, shifted by the standard meridian of
// that time as the station line gives it.
#ifndef IIWGSTRIP_IIWG_UNIVERSAL_TIME_H_
#define IIWGSTRIP_IIWG_UNIVERSAL_TIME_H_

#include <cstddef>
#include <cstdint>
#include <optional>

// Whether `key` is a time of day, HHMMSS from 000000 to 235959. Inline, as
// the next: they are asked of every value.
inline bool IsTimeOfDay(std::int32_t key) {
  return key >= 0 && key / 10000 < 24 && key / 100 % 100 < 60 && key % 100 < 60;
}
// The seconds since midnight of a time of day.
inline std::int32_t SecondsOfDay(std::int32_t key) {
  return key / 10000 * 3600 + key / 100 % 100 * 60 + key % 100;
}

// UtcSeconds of midnight, for the values of one day: UtcSeconds is this plus
// SecondsOfDay(key) where the key is a time of day.
std::optional<std::int64_t> UtcDayStart(std::int32_t year, std::int32_t month, std::int32_t day,
                                        std::int32_t meridian);

// Seconds since 1970-01-01T00:00:00Z of key `key` on `day` of `month` of
// `year` (Gregorian calendar) in the time of standard meridian `meridian`,
// in degrees east (negative west; above 180 taken as meridian - 360): UT is
// that time less meridian x 4 minutes. Nothing when the key is no time of
// day, the date no calendar date (June 31, month 13), or the meridian
// outside -180 to 360.
std::optional<std::int64_t> UtcSeconds(std::int32_t year, std::int32_t month, std::int32_t day,
                                       std::int32_t key, std::int32_t meridian);

// Room FormatUtc needs: "YYYY-MM-DDTHH:MM:SSZ".
inline constexpr std::size_t kFormattedUtcSize = 20;
// `seconds` since 1970 as ISO 8601 in UT, "YYYY-MM-DDTHH:MM:SSZ", written to
// `out`; false, with nothing written, outside the years 1 to 9999.
bool FormatUtc(std::int64_t seconds, char* out);

// Writes as FormatUtc does, keeping the last date written, which the values
// of a day share, so that only a new date is worked out.
class UtcWriter {
 public:
  bool Write(std::int64_t seconds, char* out);

 private:
  std::int64_t days_ = -1;  // of date_; none when `valid_` is false
  bool valid_ = false;
  bool inYears_ = false;
  char date_[11] = {};  // "YYYY-MM-DDT"
};

#endif  // IIWGSTRIP_IIWG_UNIVERSAL_TIME_H_
