// IROZAzazo: the splitting engine for one input file. Reader and writer at
// once over one shared IIWGData: it reads a block, keeping the values of the
// selected characteristics only, then writes each of them as a complete
// one-characteristic file nameMM.CC when the block's month is selected.
#ifndef IIWGSTRIP_STRIP_IROZ_AZAZO_H_
#define IIWGSTRIP_STRIP_IROZ_AZAZO_H_

#include <cstdint>
#include <istream>
#include <ostream>

#include "foundation/list.h"
#include "foundation/string.h"
#include "iiwg/from_iiwg.h"
#include "iiwg/to_iiwg.h"

class IROZAzazo : public ToIIWG, public FromIIWG {
 public:
  // Empty lists select everything.
  IROZAzazo(const List<std::int16_t>& characteristics, const List<std::int16_t>& months);
  ~IROZAzazo() override = default;

  // Reads one block. A failed stream means the input has ended; a block cut
  // off by the end of the input ends the run with a report.
  std::istream& ReadBlock(std::istream& in);
  // Writes the files of the block just read, then clears the record.
  IROZAzazo& WriteFiles(String baseName);

  std::istream& ReadValues(std::istream& in, std::int16_t index) override;
  // The name, units and code lines of the characteristic of stream `index`.
  std::ostream& WriteCharacteristic(std::ostream& os, std::int16_t index);

 private:
  static bool Selects(const List<std::int16_t>& selection, std::int16_t value);

  List<std::int16_t> characteristics_;
  List<std::int16_t> months_;
};

// nameMM.CC: the last path component of `name` gets the two month digits
// (replacing its last two characters when it has 7 or more), then '.' and the
// code with at least two digits.
String MakeFileName(String name, std::uint16_t month, std::int16_t code);

#endif  // IIWGSTRIP_STRIP_IROZ_AZAZO_H_
