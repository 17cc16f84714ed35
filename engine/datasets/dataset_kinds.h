// The dataset kinds over SQL connections and dBase-style files, as the job file and the flow
// chart know them. Each kind lives in its own files (query, ODBC and ADO, server tables,
// dBase files); this header gathers them.
#pragma once

#include "engine/datasets/file_db_dataset.h"
#include "engine/datasets/odbc_dataset.h"
#include "engine/datasets/query_dataset.h"
#include "engine/datasets/server_dataset.h"
#include "engine/datasets/table_dataset.h"
