# The files that compile on their own in a unity build (see
# vorlex_compile_together in VorlexModule.cmake): each declares a file-local
# name (in an anonymous namespace, or static) that a file compiled in the same
# batch declares as well, or includes a header whose names collide with those
# of a header a neighbour includes. A new clash shows as a "redefinition" or
# "conflicting declaration" error in a Unity/unity_<n>_cxx.cxx file of the
# sanitizer build: the file named in the error joins this list (or its names
# are made distinct).
vorlex_compile_apart(
  engine/cursor/navigation/read_ahead.cpp
  engine/cursor/wire/cursor_wire.cpp
  engine/cursor/wire/table_wire.cpp
  engine/expressions/evaluator/in_list_set.cpp
  engine/expressions/filter/evaluate_constant.cpp
  engine/foundation/crypto/engine_compression.cpp
  engine/server/mainport/record_block_requests.cpp
  engine/sql/definitions/working_definitions.cpp
  engine/sql/execution/reading_loop.cpp
  engine/sql/parser/select_columns.cpp
  engine/sql/parser/select_parser.cpp
  engine/sql/select/select_preparation.cpp
  engine/storage/datafile/field_definition.cpp
  engine/storage/indexfile/index_header.cpp
  engine/storage/indexfile/index_header_check.cpp
  engine/storage/indexfile/page_format.cpp
  engine/storage/remote/remote_session_wire.cpp
  engine/storage/session/remote_session.cpp
  platform/data/variant.cpp
  tests/engine/cursor/blobs/blob_posting_test.cpp
  tests/engine/cursor/blobs/blob_sharing_test.cpp
  tests/engine/cursor/blobs/calculated_fields_test.cpp
  tests/engine/cursor/blobs/record_clone_test.cpp
  tests/engine/cursor/btree/copy_steps_test.cpp
  tests/engine/cursor/filterkeys/filter_key_navigation_test.cpp
  tests/engine/cursor/filters/filter_scan_runs_test.cpp
  tests/engine/cursor/filters/filter_sources_test.cpp
  tests/engine/cursor/filters/filter_upkeep_test.cpp
  tests/engine/cursor/repair/repair_runs_test.cpp
  tests/engine/cursor/structure/field_rules_test.cpp
  tests/engine/expressions/values/value_readers_test.cpp
  tests/engine/faults/hostile/mutated_sql_test.cpp
  tests/engine/server/dataserver/server_object_test.cpp
  tests/engine/server/dataserver/session_control_test.cpp
  tests/engine/server/mainport/remote_client_test.cpp
  tests/engine/server/mainport/remote_clients_load_test.cpp
  tests/engine/sql/execution/result_index_test.cpp
  tests/engine/storage/datafile/layout_test.cpp
  tests/engine/storage/indexfile/header_check_test.cpp
  tests/engine/storage/indexfile/index_file_test.cpp
  tests/engine/storage/indexfile/layout_test.cpp
  tests/engine/storage/indexfile/page_test.cpp
  tests/engine/storage/tablefiles/table_round_trip_test.cpp
)

# More of them for one build folder, such as those scripts/test finds when a
# new file clashes with a neighbour (a list of paths relative to the checkout).
set(VORLEX_COMPILE_APART_EXTRA "" CACHE STRING "More files to compile on their own in a unity build")
vorlex_compile_apart(${VORLEX_COMPILE_APART_EXTRA})
