// The validation experiments of a dataset: search 2 of the file, when it
// names experiments. No search selects on them (vermalia-search and the
// window use search 1 only); every tool that scores a model scores them too.
#pragma once

#include <memory>

namespace Vermalia {

class DB;
class Search;

namespace ValidationSearch {

// The id of the search that holds the validation experiments.
constexpr int searchId = 2;

// Search 2 of db without its population, or null when the file has no
// search 2 or it names no experiment. The caller owns it.
std::unique_ptr<Search> load(DB* db);

} // namespace ValidationSearch

} // namespace Vermalia
