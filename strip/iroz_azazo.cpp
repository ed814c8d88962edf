#include "strip/iroz_azazo.h"

#include <iomanip>
#include <memory>
#include <string>

#include "foundation/exception.h"
#include "iiwg/iiwg_format.h"
#include "iiwg/output_committer.h"
#include "iiwg/text_file.h"

IROZAzazo::IROZAzazo(const List<std::int16_t>& characteristics, const List<std::int16_t>& months)
    : characteristics_(characteristics), months_(months) {}

bool IROZAzazo::Selects(const List<std::int16_t>& selection, std::int16_t value) {
  return selection.IsEmpty() || selection.Contains(value);
}

std::istream& IROZAzazo::ReadBlock(std::istream& in) {
  in >> static_cast<FromIIWG&>(*this);
  // A block cut off by the end of the input would otherwise just not be
  // written; losing data must not look like success.
  if (in.fail() && BlockStarted()) Raise(Exception("input ends", "inside a block", "ReadBlock"));
  return in;
}

std::istream& IROZAzazo::ReadValues(std::istream& in, std::int16_t index) {
  String key = names[index];
  bool selected = Selects(characteristics_, IIWGNameToInt(TrimIIWGName(key)));
  // Two selected characteristics of one name would share a stream and make
  // one corrupt file.
  if (selected && streams.Contains(key)) {
    Raise(Exception("characteristic name", "repeated", "ReadValues"));
  }
  return ReadCharacteristicValues(in, index, selected);
}

IROZAzazo& IROZAzazo::WriteFiles(String baseName) {
  if (streams.Count() != 0 && Selects(months_, static_cast<std::int16_t>(month))) {
    characteristicCount = 1;
    for (std::uint16_t i = 0; i < streams.Count(); ++i) {
      std::int16_t code = IIWGNameToInt(TrimIIWGName(streams.Key(i)));
      String fileName = MakeFileName(baseName, month, code);
      std::unique_ptr<TextOutputFile> os = OutputCommitter::Create(fileName.CStr());
      int error = os->OpenError();
      if (error == 0) {
        WriteStationLine(*os);
        WriteCounts(*os);
        WriteCharacteristic(*os, static_cast<std::int16_t>(i));
        WriteKeys(*os);
        WriteData(*os, static_cast<std::int16_t>(i));
        error = OutputCommitter::Commit(std::move(os));
      }
      if (error != 0) FailOutputFile(fileName.CStr(), error);
    }
  }
  Clear();
  return *this;
}

std::ostream& IROZAzazo::WriteCharacteristic(std::ostream& os, std::int16_t index) {
  String name = TrimIIWGName(streams.Key(index));
  os << std::setw(kNameWidth) << name;
  EndLine(os);
  os << std::setw(kNameWidth) << IIWGNameToUnits(name);
  EndLine(os);
  os << std::setfill('0') << std::setw(kCodeWidth) << IIWGNameToInt(name) << std::setfill(' ');
  EndLine(os);
  return os;
}

String MakeFileName(String name, std::uint16_t month, std::int16_t code) {
  // Built afresh: writing into `name` would reach every sharer of its text.
  std::string result = name.CStr();
  std::string::size_type slash = result.rfind('/');
  std::size_t baseLength = result.size() - (slash == std::string::npos ? 0 : slash + 1);
  char tens = month >= 10 ? '1' : '0';
  char units = static_cast<char>('0' + month % 10);
  if (baseLength < 7) {
    result += tens;
    result += units;
  } else {
    result[result.size() - 2] = tens;
    result[result.size() - 1] = units;
  }
  result += '.';
  if (code < 10) result += '0';
  result += std::to_string(code);
  return String(result.c_str());
}
