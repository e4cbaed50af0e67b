// The user patterns authorized on a server database or procedure, each with
// its rights mask (database rights: bit n for TDatabaseRight n; procedure
// rights: bit 0 for execute). A pattern matches user names with "*" for any
// run of characters and every other character itself, ignoring letter case.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/server/config/config_name_list.h"

namespace vorlex {

class TConfigBuffer;

// The rights one pattern grants.
class TConfigPatternRights {
 public:
  explicit TConfigPatternRights(std::uint32_t Rights) : FRights(Rights) {}
  std::uint32_t Rights() const { return FRights; }
  void SetRights(std::uint32_t Rights) { FRights = Rights; }

 private:
  std::uint32_t FRights;
};

using TConfigDatabaseUser = TConfigPatternRights;
using TConfigProcedureUser = TConfigPatternRights;

class TConfigAuthorizedUsers {
 public:
  // The rights of the first pattern, in sorted order, that matches UserName;
  // none when no pattern matches.
  std::uint32_t Authorize(const std::string& UserName) const;

  // False when the pattern is present (Add) or missing (the others).
  bool Add(const std::string& Pattern, std::uint32_t Rights);
  bool Modify(const std::string& Pattern, std::uint32_t Rights);
  bool Remove(const std::string& Pattern);
  bool Get(const std::string& Pattern, std::uint32_t& Rights) const;
  // Appends every pattern in sorted order.
  void AppendPatterns(std::vector<std::string>& List) const;

  // A pattern count, then each pattern with its 32-bit rights.
  void ReadFromBuffer(TConfigBuffer& Buffer);
  void WriteToBuffer(TConfigBuffer& Buffer) const;

 private:
  TConfigNameList<TConfigPatternRights> FPatterns;
};

}  // namespace vorlex
