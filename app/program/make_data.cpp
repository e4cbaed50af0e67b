// Makes the shipped database: runs the application's table script into a
// data folder that holds none of its tables. Used by the build.

#include <exception>
#include <iostream>
#include <stdexcept>
#include <vector>

#include "app/data/schema.h"
#include "app/data/short_query.h"
#include "engine/components/session/vorlex_database.h"
#include "engine/components/session/vorlex_session.h"

int main(int argc, char** argv) {
  using namespace vorlex;
  if (argc != 2) {
    std::cerr << "usage: hourloom_make_data <empty data folder>\n";
    return 2;
  }
  const std::string Folder = argv[1];
  StartEngineComponents();
  int Code = 0;
  try {
    std::vector<std::string> Missing;
    if (InspectHourloomTables(Folder, Missing) != TSchemaState::Empty)
      throw std::runtime_error(Folder + " already holds tables");
    TVORLEXDatabase Database(nullptr);
    Database.SetDatabaseName(TallybookName);
    Database.SetDirectory(Folder);
    PrepareHourloomTables(Database);
    Database.Close();
  } catch (const std::exception& E) {
    std::cerr << E.what() << "\n";
    Code = 1;
  }
  StopEngineComponents();
  return Code;
}
