// What a statement's progress, stepped progress and log callbacks report
// while a maintenance statement runs, collected for a test to compare.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/sql/statement/query_statement.h"

namespace vorlex::testing {

struct TReported {
  std::vector<std::uint16_t> Percents;
  std::vector<std::string> Steps;  // each step once, in the order first reported
  std::vector<std::string> Lines;
};

inline bool OnReportedProgress(std::intptr_t UserData, std::uint16_t Percent) {
  reinterpret_cast<TReported*>(UserData)->Percents.push_back(Percent);
  return true;
}

inline bool OnReportedStep(std::intptr_t UserData, const std::string& Step, std::uint16_t) {
  auto& Steps = reinterpret_cast<TReported*>(UserData)->Steps;
  if (Steps.empty() || Steps.back() != Step) Steps.push_back(Step);
  return true;
}

inline bool OnReportedLine(std::intptr_t UserData, const std::string& Text) {
  reinterpret_cast<TReported*>(UserData)->Lines.push_back(Text);
  return true;
}

// Collects what Statement reports into Reported from now on.
inline void CollectReports(TQueryStatement& Statement, TReported& Reported) {
  const auto UserData = reinterpret_cast<std::intptr_t>(&Reported);
  Statement.SetProgressCallback(UserData, &OnReportedProgress);
  Statement.SetSteppedProgressCallback(UserData, &OnReportedStep);
  Statement.SetLogCallback(UserData, &OnReportedLine);
}

}  // namespace vorlex::testing
