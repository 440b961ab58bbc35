// libFuzzer entry for the model text reader:
//   fuzz_modelreader -max_total_time=60
// Every input is read as UTF-8 text; whatever is read must write out to a
// text that reads back to itself.

#include "model/Model.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    Vermalia::Model model;
    model.fromString(text);
    const QString written = model.toString();
    Vermalia::Model again;
    if (!again.fromString(written) || again.toString() != written)
        std::abort();
    return 0;
}
