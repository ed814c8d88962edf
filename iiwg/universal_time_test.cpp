// SPDX-License-Identifier: MIT
#include "iiwg/universal_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

// The UT text of a value, or "none".
std::string Utc(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t key,
                std::int32_t meridian) {
  std::optional<std::int64_t> seconds = UtcSeconds(year, month, day, key, meridian);
  // Kept apart from the text below: here the input was refused, there the seconds exist but their
  // year cannot be written.
  if (!seconds) return "none";
  char out[kFormattedUtcSize];
  if (!FormatUtc(*seconds, out)) return "out of years";
  return std::string(out, kFormattedUtcSize);
}

TEST(UtcSeconds, ShiftsTheStationsTimeByItsMeridian) {
  struct Case {
    std::int32_t year, month, day, key, meridian;
    const char* utc;
  };
  // Each meridian degree is 4 minutes, so 150 is 10 hours: 02:00 on January 1 becomes 16:00 on
  // December 31. At -75 five hours are added, and 20:00 becomes 01:00 of the next day. The rows
  // are chosen so that the shift crosses ends of days, months and years, with and without a leap
  // day. Keys drop their leading zeros: 20000 is 02:00:00, 6000 has minute 60 and 60 has second
  // 60, so the last two are refused. An hour's shift out of year 1 or 9999 still gives seconds,
  // which FormatUtc then turns down.
  const Case cases[] = {
      {2023, 6, 1, 0, 0, "2023-06-01T00:00:00Z"},
      {2023, 6, 1, 123456, 0, "2023-06-01T12:34:56Z"},
      {2023, 6, 1, 235959, 0, "2023-06-01T23:59:59Z"},
      // East of Greenwich the station's clock runs ahead of UT, west behind.
      {2024, 1, 1, 20000, 150, "2023-12-31T16:00:00Z"},
      {2023, 12, 31, 200000, -75, "2024-01-01T01:00:00Z"},
      {2023, 12, 31, 180000, -75, "2023-12-31T23:00:00Z"},
      {2024, 3, 1, 30000, 150, "2024-02-29T17:00:00Z"},
      {2023, 3, 1, 30000, 150, "2023-02-28T17:00:00Z"},
      {2023, 2, 28, 230000, -15, "2023-03-01T00:00:00Z"},
      {2023, 7, 1, 0, 1, "2023-06-30T23:56:00Z"},
      // Above 180 counts from the other side, up to 360, which is 0.
      {2023, 7, 1, 0, 181, "2023-07-01T11:56:00Z"},
      {2023, 7, 1, 0, 360, "2023-07-01T00:00:00Z"},
      {2023, 7, 1, 120000, 180, "2023-07-01T00:00:00Z"},
      {2023, 7, 1, 120000, -180, "2023-07-02T00:00:00Z"},
      // Leap years of the Gregorian calendar.
      {2000, 2, 29, 0, 0, "2000-02-29T00:00:00Z"},
      {1900, 2, 28, 0, 0, "1900-02-28T00:00:00Z"},
      {1957, 12, 31, 120000, 0, "1957-12-31T12:00:00Z"},
      {1, 1, 1, 0, 0, "0001-01-01T00:00:00Z"},
      {9999, 12, 31, 235959, 0, "9999-12-31T23:59:59Z"},
      {1, 1, 1, 0, 15, "out of years"},
      {9999, 12, 31, 230000, -15, "out of years"},
      // No time of day, no calendar date, no meridian.
      {2023, 6, 1, 240000, 0, "none"},
      {2023, 6, 1, 6000, 0, "none"},
      {2023, 6, 1, 60, 0, "none"},
      {2023, 6, 1, -1, 0, "none"},
      {2023, 6, 31, 0, 0, "none"},
      {2023, 2, 29, 0, 0, "none"},
      {1900, 2, 29, 0, 0, "none"},
      {2023, 13, 1, 0, 0, "none"},
      {2023, 0, 1, 0, 0, "none"},
      {2023, 6, 0, 0, 0, "none"},
      {2023, 6, 1, 0, 361, "none"},
      {2023, 6, 1, 0, -181, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" +
                 std::to_string(c.day) + " key " + std::to_string(c.key) + " meridian " +
                 std::to_string(c.meridian));
    // Goes through both UtcSeconds and FormatUtc, so a mismatch may come from either conversion.
    EXPECT_EQ(Utc(c.year, c.month, c.day, c.key, c.meridian), c.utc);
  }
}

// Tests the numbers themselves, without the formatter. An empty result equals no number, so each
// line also checks that the input was accepted.
TEST(UtcSeconds, CountsFromTheUnixEpoch) {
  EXPECT_EQ(UtcSeconds(1970, 1, 1, 0, 0), 0);
  // One second before the epoch, from day -1: -86400 + 86399.
  EXPECT_EQ(UtcSeconds(1969, 12, 31, 235959, 0), -1);
  EXPECT_EQ(UtcSeconds(2023, 6, 1, 10000, 0), 1685581200);
  // Midnight at meridian 150 is 150 x 240 seconds before UT midnight.
  EXPECT_EQ(UtcSeconds(1970, 1, 1, 0, 150), -36000);
}

}  // namespace
