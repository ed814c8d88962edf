// The universal time of a value: its block's date and its key, a time of day
// written HHMMSS in the station's time, shifted by the standard meridian of
// that time as the station line gives it.
#ifndef IIWGSTRIP_IIWG_UNIVERSAL_TIME_H_
#define IIWGSTRIP_IIWG_UNIVERSAL_TIME_H_

#include <cstddef>
#include <cstdint>
#include <optional>

// Whether `key` is a time of day, HHMMSS from 000000 to 235959.
bool IsTimeOfDay(std::int32_t key);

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

#endif  // IIWGSTRIP_IIWG_UNIVERSAL_TIME_H_
