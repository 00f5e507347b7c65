// Running translated local SQL (localsql.h) on the table files: a SELECT
// fills a new answer table (a temporary table the query's cursor reads, and
// that DbiMakePermanent can keep); the writing statements run on the written
// table's own connection as one write of that table; the others create or
// drop tables and indexes. Source tables stay held while they are attached.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/localsql.h"
#include "platform/rtl/variant.h"

namespace dbe {

// The answer of a SELECT translation: `params` are the values of its
// parameter slots in order. The answer table is of `kind`.
std::shared_ptr<Table> RunQuery(const sql::Translation& t, const std::vector<Variant>& params, TableKind kind);

// Runs any other statement; the number of rows it wrote (0 for DDL).
// `beforeWrite`, when given, sees the written table before the write (a
// database's transaction takes it in).
std::int64_t RunStatement(const sql::Translation& t, const std::vector<Variant>& params,
                          const std::function<void(const std::shared_ptr<Table>&)>& beforeWrite = {});

// Detaches the table file at `path` from the connections this thread keeps
// for queries (it is about to be deleted, renamed or replaced).
void ForgetQueryFile(const std::string& path);

}  // namespace dbe
