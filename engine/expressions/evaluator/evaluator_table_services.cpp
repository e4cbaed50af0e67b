// The installed table and query services of the evaluator.
#include "engine/expressions/evaluator/evaluator_table_services.h"

#include <atomic>

namespace vorlex {

namespace {
std::atomic<const TEvaluatorTableServices*> GServices{nullptr};
}  // namespace

const TEvaluatorTableServices* SetEvaluatorTableServices(const TEvaluatorTableServices* Services) {
  return GServices.exchange(Services);
}

const TEvaluatorTableServices* EvaluatorTableServices() {
  return GServices.load();
}

}  // namespace vorlex
