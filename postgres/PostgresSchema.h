#pragma once

#include "logbook/EngineConfig.h"
#include "logbook/LogbookTables.h"

// Logbooks in a database on a PostgreSQL server, made or read whole. Only the logbook tool and
// tests make them; the import program never creates or changes a table.
//
// Text columns use collation "C", so that keys sort byte-wise (UTF-8 byte order is code point
// order, as in the logbook file) whatever the server's default collation; a hidden column
// row_position keeps the order the rows were stored in. zw_field_types keeps the field types.
namespace PostgresSchema {

// Creates wege, gipfel and grade holding the contents, in one transaction: all or nothing.
// Throws EngineError when the database already has one of the tables, or the server refuses.
void create(const EngineConfig::Alias &settings, const LogbookContents &contents);

// Every field and row of the three tables, rows in their stored order.
LogbookContents read(const EngineConfig::Alias &settings);

} // namespace PostgresSchema
