#pragma once
// LibmdbLoader: mdbtools' libmdb, opened at the first Access file read, so a counter that never
// converts one does not load it.

#include "db/shared_library.h"

#include <glib.h>  // before mdbtools.h, which includes it inside extern "C"
#include <mdbtools.h>

class LibmdbLoader {
public:
    // Opens libmdb.so.3 once; throws JetError with a Chinese text when it is not installed.
    static void load();
    static bool isLoaded();
    // A function of the library (opened first); throws JetError when missing.
    static void* symbol(const char* name);
};

// The functions of libmdb the reader calls, each looked up at its first call: mdb::mdb_open(path, MDB_NOFLAGS).
#define QINGHE_LIBMDB(name) QINGHE_LIBRARY_FUNCTION(LibmdbLoader::symbol, name)

namespace mdb {
QINGHE_LIBMDB(mdb_bind_column)
QINGHE_LIBMDB(mdb_close)
QINGHE_LIBMDB(mdb_fetch_row)
QINGHE_LIBMDB(mdb_free_tabledef)
QINGHE_LIBMDB(mdb_is_system_table)
QINGHE_LIBMDB(mdb_open)
QINGHE_LIBMDB(mdb_read_catalog)
QINGHE_LIBMDB(mdb_read_columns)
QINGHE_LIBMDB(mdb_read_table_by_name)
QINGHE_LIBMDB(mdb_rewind_table)
QINGHE_LIBMDB(mdb_set_boolean_fmt_numbers)
QINGHE_LIBMDB(mdb_set_date_fmt)
QINGHE_LIBMDB(mdb_set_shortdate_fmt)
}  // namespace mdb

#undef QINGHE_LIBMDB
