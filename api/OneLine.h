// Text from outside the program (a file name, a model text, a value read
// from a dataset) made fit for a one-line message.
#pragma once

#include <QString>

namespace Vermalia {

// text with every control character written as an escape (\n, \r, \t, \\xHH
// or \\u{HHHH} for the rest, including the Unicode line and paragraph
// separators), so a message that quotes it stays on one line.
QString oneLine(const QString& text);

} // namespace Vermalia
