// SPDX-License-Identifier: MIT
#include "iiwg/universal_time.h"

#include <cstring>

#include "iiwg/digits.h"

namespace {

// Converts a station's local date and key to seconds since 1970, and such seconds to ISO text.
// Both directions go through a count of days: DaysFromCivil makes it from a date, CivilFromDays
// turns it back. UtcDayStart checks the date and applies the meridian, and UtcSeconds adds the
// time of day. UtcWriter splits the seconds into day and remainder and reuses its stored date
// while the day stays the same.
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kSecondsPerDegree = 240;

bool IsLeapYear(std::int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month has to be 1 to 12, as it indexes the table; UtcDayStart tests that first.
std::int32_t DaysInMonth(std::int64_t year, std::int32_t month) {
  constexpr std::int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a Gregorian date, and back: the era arithmetic
// of 400-year cycles, exact for every year.
std::int64_t DaysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // comes last.
  year -= month <= 2;
  // Division truncates toward zero; taking off 399 first makes it round down for negative years,
  // so yearOfEra stays 0 to 399.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  // Days before the month, counted from March: April is month 1, and (153 + 2) / 5 is 31.
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

struct Civil {
  std::int64_t year;
  std::int64_t month;
  std::int64_t day;
};

Civil CivilFromDays(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  // Takes out the leap days before dividing: day 1460, the leap day ending year 3, becomes 1459,
  // and 1459 / 365 is 3.
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  const std::int64_t month = monthIndex + (monthIndex < 10 ? 3 : -9);
  return {yearOfEra + era * 400 + (month <= 2), month, dayOfYear - (153 * monthIndex + 2) / 5 + 1};
}

}  // namespace

std::optional<std::int64_t> UtcDayStart(std::int32_t year, std::int32_t month, std::int32_t day,
                                        std::int32_t meridian) {
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || meridian < -180 ||
      meridian > 360) {
    return std::nullopt;
  }
  const std::int32_t east = meridian > 180 ? meridian - 360 : meridian;
  // East is ahead of UT, so its midnight comes earlier: at meridian 150 the day starts 36000
  // seconds before UT midnight.
  return DaysFromCivil(year, month, day) * kSecondsPerDay - east * kSecondsPerDegree;
}

std::optional<std::int64_t> UtcSeconds(std::int32_t year, std::int32_t month, std::int32_t day,
                                       std::int32_t key, std::int32_t meridian) {
  std::optional<std::int64_t> start = UtcDayStart(year, month, day, meridian);
  if (!start || !IsTimeOfDay(key)) return std::nullopt;
  return *start + SecondsOfDay(key);
}

bool FormatUtc(std::int64_t seconds, char* out) {
  UtcWriter writer;
  return writer.Write(seconds, out);
}

bool UtcWriter::Write(std::int64_t seconds, char* out) {
  std::int64_t days = seconds / kSecondsPerDay;
  std::int64_t rest = seconds % kSecondsPerDay;
  // Brings a remainder from before 1970 into the day: -1 becomes second 86399 of day -1.
  if (rest < 0) {
    rest += kSecondsPerDay;
    --days;
  }
  // The flag is needed because the initial days_ of -1 is itself a real day, 1969-12-31.
  if (!valid_ || days != days_) {
    const Civil date = CivilFromDays(days);
    valid_ = true;
    days_ = days;
    // Kept with the date, so further values of a day outside the range are refused without working
    // it out again.
    inYears_ = date.year >= 1 && date.year <= 9999;
    if (inYears_) {
      PutDigits(date_, static_cast<std::uint32_t>(date.year), 4);
      date_[4] = '-';
      PutDigits(date_ + 5, static_cast<std::uint32_t>(date.month), 2);
      date_[7] = '-';
      PutDigits(date_ + 8, static_cast<std::uint32_t>(date.day), 2);
      date_[10] = 'T';
    }
  }
  if (!inYears_) return false;
  std::memcpy(out, date_, sizeof date_);
  PutDigits(out + 11, static_cast<std::uint32_t>(rest / 3600), 2);
  out[13] = ':';
  PutDigits(out + 14, static_cast<std::uint32_t>(rest / 60 % 60), 2);
  out[16] = ':';
  PutDigits(out + 17, static_cast<std::uint32_t>(rest % 60), 2);
  out[19] = 'Z';
  return true;
}
