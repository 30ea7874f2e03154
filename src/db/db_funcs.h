// The table functions of the expression library, DBCreateTable …
// DBClearRecord: thin wrappers around the manager's operations.
//
// Contracts:
// - A function that needs a table, a record or a field that is missing
//   answers false, -1 or the default of its type and changes nothing;
//   none of them fails the evaluation.
// - DBLoadTsvFile and DBDeleteTable answer false in every case.
// - DBLoadTsvFile changes nothing when the file is not found or its name
//   could leave the game's folders; cells are never evaluated.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace opal {

class TDBManager;
class TSysFuncMan;

// Reads the game file `name` (found through the project's lookup) into
// `text`; false when there is no such file.
using TDBFileReader = std::function<bool(std::string_view name, std::string& text)>;

// `tables` answers the manager at each call (null: every table is missing);
// `files` reads the files of DBLoadTsvFile (none: no file is found).
void RegisterDBFuncs(TSysFuncMan& funcs, std::function<TDBManager*()> tables, TDBFileReader files = {});

}  // namespace opal
