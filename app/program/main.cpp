// Hourloom: records the time spent on activities.

#include "app/startup/startup.h"

int main(int argc, char** argv) {
  return vorlex::RunHourloom(argc, argv);
}
