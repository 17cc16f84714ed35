# Two entry points: `make run` and `make test`. Both install what is missing first.
BUILD_DIR      ?= build
ASAN_BUILD_DIR ?= build-asan
TSAN_BUILD_DIR ?= build-tsan
JOBS           ?= $(shell nproc)
CMAKE_GEN      := -G Ninja

.PHONY: deps configure build run test test-main test-asan asan test-tsan tsan test-fuzz fuzz-build \
	format fuzz bench bench-db bench-transfer bench-dbase bench-export clean test-faults

deps:
	./scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/bin/pelmora

# The engine tests once more, built with AddressSanitizer and UndefinedBehaviorSanitizer.
asan: deps
	cmake -S . -B $(ASAN_BUILD_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug \
	  -DPELMORA_SANITIZE=ON -DPELMORA_BUILD_GUI=OFF
	cmake --build $(ASAN_BUILD_DIR) -j $(JOBS)

test-main: build
	QT_QPA_PLATFORM=offscreen ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

test-asan: asan
	ctest --test-dir $(ASAN_BUILD_DIR) --output-on-failure -j $(JOBS)

# The tests of code that threads share, once more with ThreadSanitizer.
tsan: deps
	cmake -S . -B $(TSAN_BUILD_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug \
	  -DPELMORA_SANITIZE_THREAD=ON -DPELMORA_BUILD_GUI=OFF
	cmake --build $(TSAN_BUILD_DIR) -j $(JOBS) --target engine_tests expression_tests engine_job_run_tests \
	  engine_job_group_tests

test-tsan: tsan
	ctest --test-dir $(TSAN_BUILD_DIR) --output-on-failure \
	  -R '^(engine|expression|engine_job_run|engine_job_group)_tests$$$$'

# Every test, against throwaway database servers on loopback (scripts/test-servers.sh) that are
# stopped however the tests end. Run alone, the test-* targets skip the tests that need them.
test: deps
	@status=0; \
	trap './scripts/test-servers.sh stop' EXIT; \
	trap 'exit 130' INT TERM HUP; \
	./scripts/test-servers.sh start || exit 1; \
	eval "$$(./scripts/test-servers.sh env)"; \
	$(MAKE) test-main test-asan test-tsan test-fuzz || status=$$?; \
	exit $$status

# The fault-injection suite (tests/faults/) in its long form, up to half an hour, on throwaway
# servers: kills, stopped servers, a full disk (as root), passwords, quoted names, load.
FAULT_CASES ?= killed_sqlite killed_mysql killed_postgresql killed_csv server_dies_mysql \
	server_dies_postgresql secrets identifiers_sqlite identifiers_mysql identifiers_postgresql \
	disk_full load
test-faults: build
	@status=0; \
	trap './scripts/test-servers.sh stop' EXIT; \
	trap 'exit 130' INT TERM HUP; \
	./scripts/test-servers.sh start || exit 1; \
	eval "$$(./scripts/test-servers.sh env)"; \
	for c in $(FAULT_CASES); do \
	  FAULTS_FULL=1 bash tests/faults/faults.sh $(CURDIR)/$(BUILD_DIR)/bin/pelmora-run $$c \
	    $(CURDIR)/$(BUILD_DIR)/faults; rc=$$?; \
	  if [ $$rc -eq 77 ]; then echo "faults ($$c): skipped"; elif [ $$rc -ne 0 ]; then status=1; fi; \
	done; \
	exit $$status

# libFuzzer targets, in a clang tree that builds them and only what they link.
FUZZ_BUILD_DIR ?= build-fuzz
fuzz-build: deps
	CXX=clang++ cmake -S . -B $(FUZZ_BUILD_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DPELMORA_BUILD_FUZZ=ON -DPELMORA_BUILD_GUI=OFF -DPELMORA_BUILD_TESTS=OFF
	cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS) --target fuzz_targets

# Every fuzz target for FUZZ_SECONDS, from its seeds and the corpus saved by earlier runs.
FUZZ_SECONDS ?= 60
fuzz: fuzz-build
	./fuzz/run-fuzzers.sh $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS)

# The same for a few seconds each: the fuzz targets still build, and no seed or saved input
# fails again.
FUZZ_TEST_SECONDS ?= 5
test-fuzz: fuzz-build
	./fuzz/run-fuzzers.sh $(FUZZ_BUILD_DIR) $(FUZZ_TEST_SECONDS) --quiet

bench: deps
	cmake -S . -B build-bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DPELMORA_BUILD_BENCH=ON \
	  -DPELMORA_BUILD_GUI=OFF -DPELMORA_BUILD_TESTS=OFF
	cmake --build build-bench -j $(JOBS)
	./build-bench/bin/format_bench
	./build-bench/bin/expression_bench
	./build-bench/bin/function_bench
	./build-bench/bin/text_file_bench
	./build-bench/bin/change_log_bench

# Bulk appends through the data layer against each database's own loader, on throwaway
# servers; BULK_ROWS rows (one million by default). Then a table of READ_ROWS rows (five
# million) read through the native MariaDB driver, which must stay under 100 MB resident,
# and one of PG_READ_ROWS rows (ten million) read from PostgreSQL natively, through its ODBC
# driver and by a bare libpq loop, each in a process of its own under the same limit.
BULK_ROWS ?= 1000000
READ_ROWS ?= 5000000
PG_READ_ROWS ?= 10000000
bench-db: deps
	cmake -S . -B build-bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DPELMORA_BUILD_BENCH=ON \
	  -DPELMORA_BUILD_GUI=OFF -DPELMORA_BUILD_TESTS=OFF
	cmake --build build-bench -j $(JOBS) --target bulk_insert_bench mariadb_read_bench \
	  postgres_read_bench
	@trap './scripts/test-servers.sh stop' EXIT; \
	trap 'exit 130' INT TERM HUP; \
	./scripts/test-servers.sh start || exit 1; \
	eval "$$(./scripts/test-servers.sh env)"; \
	./build-bench/bin/bulk_insert_bench --rows $(BULK_ROWS) && \
	./build-bench/bin/mariadb_read_bench --rows $(READ_ROWS) && \
	for way in native odbc libpq; do \
	  ./build-bench/bin/postgres_read_bench --way $$way --rows $(PG_READ_ROWS) || exit 1; \
	done

# DBLink runs: the engine alone (in-memory source and target) beside a plain copy loop; then,
# on throwaway servers, a query over a join of QUERY_ROWS rows (PG_QUERY_ROWS through
# PostgreSQL's ODBC driver) into another table, whose peak resident size must stay under
# 100 MB; and a CSV_ROWS-row file into SQLite, MariaDB and PostgreSQL beside their own loaders.
TRANSFER_ROWS ?= 1000000
QUERY_ROWS ?= 5000000
PG_QUERY_ROWS ?= $(QUERY_ROWS)
CSV_ROWS ?= 1000000
bench-transfer: deps
	cmake -S . -B build-bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DPELMORA_BUILD_BENCH=ON \
	  -DPELMORA_BUILD_GUI=OFF -DPELMORA_BUILD_TESTS=OFF
	cmake --build build-bench -j $(JOBS) --target transfer_bench sql_transfer_bench
	./build-bench/bin/transfer_bench --rows $(TRANSFER_ROWS)
	@trap './scripts/test-servers.sh stop' EXIT; \
	trap 'exit 130' INT TERM HUP; \
	./scripts/test-servers.sh start || exit 1; \
	eval "$$(./scripts/test-servers.sh env)"; \
	./build-bench/bin/sql_transfer_bench query --target mysql --rows $(QUERY_ROWS) && \
	./build-bench/bin/sql_transfer_bench query --target pg --rows $(PG_QUERY_ROWS) && \
	./bench/csv_load_bench.sh build-bench/bin $(CSV_ROWS)

# dBase tables beside CSV files: DBASE_ROWS rows written, read, and moved by DBLink runs.
DBASE_ROWS ?= 1000000
bench-dbase: deps
	cmake -S . -B build-bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DPELMORA_BUILD_BENCH=ON \
	  -DPELMORA_BUILD_GUI=OFF -DPELMORA_BUILD_TESTS=OFF
	cmake --build build-bench -j $(JOBS) --target dbase_bench
	./build-bench/bin/dbase_bench --rows $(DBASE_ROWS)

# A SQLite table of EXPORT_ROWS rows into a CSV file by a DBLink run, beside `sqlite3 -csv`.
EXPORT_ROWS ?= 1000000
bench-export: deps
	cmake -S . -B build-bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DPELMORA_BUILD_BENCH=ON \
	  -DPELMORA_BUILD_GUI=OFF -DPELMORA_BUILD_TESTS=OFF
	cmake --build build-bench -j $(JOBS) --target pelmora-run
	./bench/export_bench.sh build-bench/bin/pelmora-run $(EXPORT_ROWS) 3

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR) $(ASAN_BUILD_DIR) $(TSAN_BUILD_DIR) $(FUZZ_BUILD_DIR) build-bench
