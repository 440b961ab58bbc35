# Writes the schema text into a C++ source: cmake -DINPUT=... -DOUTPUT=... -P EmbedSchema.cmake
file(READ "${INPUT}" schema)
file(WRITE "${OUTPUT}.tmp"
"// Generated from schema.sql; do not edit.
#include <QString>

namespace Vermalia {
namespace internal {
const char* datasetSchemaText()
{
    return R\"vermaliaschema(${schema})vermaliaschema\";
}
} // namespace internal
} // namespace Vermalia
")
# Rewrites the output only when the text changed, so dependants do not rebuild.
configure_file("${OUTPUT}.tmp" "${OUTPUT}" COPYONLY)
file(REMOVE "${OUTPUT}.tmp")
