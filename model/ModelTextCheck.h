#pragma once

// The strict reading of a model text that comes from outside (a file, the
// command line, a stored model under check). Model::fromString itself reads
// leniently, a number it cannot convert becoming 0; this check finds such a
// text first and names the field at fault.

#include <QString>

namespace Vermalia {

// Empty when text is the text form to the letter: "(" products "|"-separated
// "*" links "|"-separated ")", each product an integer id and four numbers,
// each link two integer ids, two numbers and an integer flag, every field
// after the first separated by exactly one space, every number finite and
// within the range of a normal double (or 0). Otherwise one sentence that
// names the first field at fault, e.g. "product 2's lim is \"nan\", which is
// not a finite number."
QString modelTextProblem(const QString& text);

} // namespace Vermalia
